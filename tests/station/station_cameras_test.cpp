/*
 * Tests CStationCameras, the station's document and portrait camera pair, on virtual cameras only.
 * The fixture points device discovery at sysfs and dev roots that do not exist, loads the default
 * OEM profile, adds the virtual station cameras and selects them at 640 × 480. Each hook call is
 * recorded as a string, so tests can check the order of attach and detach events. The tests drive
 * Start, PreparePortrait, Switch, DevicesChanged and the exposure calls, checking the view,
 * running state and SystemSettings fields after each. TearDown puts back a default
 * DeviceEnvironment, so the changed roots do not reach other tests.
 */
#include "station/station_cameras.h"

#include <gtest/gtest.h>

#include "camera/camera_startup.h"
#include "camera/device_discovery.h"
#include "station/virtual_station.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

// The station's camera pair on virtual cameras only: no sysfs, no device
// nodes, the bundled scenes at 640 x 480.
class StationCamerasTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeviceEnvironment environment;
        // These paths under the temp dir do not exist, so no real device can be found.
        environment.sysfsRoot = (m_dir / "no-sysfs").string();
        environment.devRoot = (m_dir / "no-dev").string();
        SetDeviceEnvironment(environment);
        ASSERT_EQ(m_profile.LoadProfile(DefaultProfilePath()), 0);
        // m_remotes keeps the handles the tests use to unplug and plug in the virtual cameras.
        m_remotes = AddVirtualStationCameras(m_profile, "");
        m_settings.docCamWidth = m_settings.porCamWidth = 640;
        m_settings.docCamHeight = m_settings.porCamHeight = 480;
        // An empty string means selection succeeded.
        ASSERT_EQ(SelectStationCameras(m_profile, m_settings), "");
    }
    void TearDown() override { SetDeviceEnvironment(DeviceEnvironment{}); }

    std::unique_ptr<CStationCameras> Make() {
        CStationCameras::Hooks hooks;
        hooks.documentAttached = [this](CCaptureDevice&) { m_events.push_back("document+"); };
        hooks.portraitAttached = [this](CCaptureDevice&) { m_events.push_back("portrait+"); };
        hooks.documentDetaching = [this] { m_events.push_back("document-"); };
        hooks.portraitDetaching = [this] { m_events.push_back("portrait-"); };
        hooks.dropping = [this] { m_events.push_back("dropping"); };
        // The three sinks are default-constructed; the tests observe only the hooks.
        return std::make_unique<CStationCameras>(m_settings, CameraEventSink{}, CameraEventSink{},
                                                 MessageSink{}, std::move(hooks));
    }

    test::TempDir m_dir;
    COemProfile m_profile;
    VirtualStationRemotes m_remotes;
    SystemSettings m_settings;
    std::vector<std::string> m_events;
};

// Document, portrait, both, document again: one camera streams at a time
// except in the two-camera view, and the settings know which one shows.
TEST_F(StationCamerasTest, TheSwitchGoesThroughTheThreeViews) {
    auto cameras = Make();
    ASSERT_EQ(cameras->Start(), CameraProblem::kNone);
    cameras->PreparePortrait();
    ASSERT_TRUE(cameras->Portrait());
    // PreparePortrait attaches the portrait camera, firing its hook, without starting its stream.
    EXPECT_FALSE(cameras->Portrait()->IsRunning()) << "ready, not streaming";
    EXPECT_EQ(m_events, (std::vector<std::string>{"document+", "portrait+"}));

    struct Step {
        CameraView view;
        bool documentRuns;
        bool portraitRuns;
        int current;
    };
    // Each Switch moves the view on: document, then portrait, then both, then document again.
    // currentCamera is 1 only while the portrait shows alone.
    const Step steps[] = {{CameraView::kPortrait, false, true, 1},
                          {CameraView::kBoth, true, true, 0},
                          {CameraView::kDocument, true, false, 0}};
    for (const Step& step : steps) {
        EXPECT_EQ(cameras->Switch(), CameraProblem::kNone);
        EXPECT_EQ(cameras->View(), step.view);
        EXPECT_EQ(cameras->Document()->IsRunning(), step.documentRuns);
        EXPECT_EQ(cameras->Portrait()->IsRunning(), step.portraitRuns);
        EXPECT_EQ(m_settings.currentCamera, step.current);
    }

    // A portrait camera that cannot stream: the document camera shows
    // alone again and the switch says why.
    m_remotes.portrait->Unplug();
    // With the portrait camera unplugged, the switch returns kPortraitBusy, stays on the document
    // view and drops the portrait camera.
    EXPECT_EQ(cameras->Switch(), CameraProblem::kPortraitBusy);
    EXPECT_EQ(cameras->View(), CameraView::kDocument);
    EXPECT_TRUE(cameras->Document()->IsRunning());
    EXPECT_FALSE(cameras->Portrait());
}

// Pulled out, the cameras go (the workers told first); plugged in again,
// the document camera starts by itself.
TEST_F(StationCamerasTest, UnplugAndReplug) {
    auto cameras = Make();
    ASSERT_EQ(cameras->Start(), CameraProblem::kNone);
    cameras->PreparePortrait();
    // DevicesChanged polls for plug changes and returns kNone when nothing has changed.
    EXPECT_EQ(cameras->DevicesChanged(), CStationCameras::DeviceChange::kNone);
    m_events.clear();
    m_remotes.document->Unplug();
    EXPECT_EQ(cameras->DevicesChanged(), CStationCameras::DeviceChange::kDocumentGone);
    EXPECT_FALSE(cameras->Document());
    EXPECT_FALSE(cameras->Portrait());
    EXPECT_FALSE(cameras->DocumentFeed().Attached());
    // The dropping hook fires first, then the portrait detaches before the document.
    EXPECT_EQ(m_events, (std::vector<std::string>{"dropping", "portrait-", "document-"}));
    // Polling again after the removal reports nothing new.
    EXPECT_EQ(cameras->DevicesChanged(), CStationCameras::DeviceChange::kNone);
    m_remotes.document->PlugIn();
    EXPECT_EQ(cameras->DevicesChanged(), CStationCameras::DeviceChange::kDocumentBack);
    ASSERT_TRUE(cameras->Document());
    EXPECT_TRUE(cameras->Document()->IsRunning());
    EXPECT_TRUE(cameras->DocumentFeed().Attached());
}

// The exposure follows the camera, whoever changed it, and the choice the
// operator makes is kept in the settings.
TEST_F(StationCamerasTest, ExposureFollowsTheCamera) {
    m_settings.autoExposure = true;
    auto cameras = Make();
    ASSERT_EQ(cameras->Start(), CameraProblem::kNone);
    // autoExposure was set before Make, so the document camera starts in automatic mode.
    const ExposureState start = cameras->InitExposure();
    ASSERT_TRUE(start.adjustable);
    EXPECT_TRUE(start.automatic);

    const ExposureState manual = cameras->SetAutoExposure(false);
    EXPECT_FALSE(manual.automatic);
    EXPECT_FALSE(m_settings.autoExposure);
    // A request five steps up moves the exposure by one step, and the new value is stored in
    // m_settings.exposure.
    const ExposureState stepped = cameras->StepExposure(manual.value + 5);
    EXPECT_EQ(stepped.value, manual.value + 1) << "one step per move";
    EXPECT_EQ(m_settings.exposure, stepped.value);
    EXPECT_EQ(cameras->PollExposure(), std::nullopt) << "nothing changed";

    // Another program hands exposure back to the camera.
    cameras->Document()->SetProperty(start.maximum + 1, CameraProperty::Exposure);
    const std::optional<ExposureState> polled = cameras->PollExposure();
    ASSERT_TRUE(polled);
    EXPECT_TRUE(polled->automatic);
    EXPECT_TRUE(m_settings.autoExposure);
}

TEST_F(StationCamerasTest, NoCameraSaysSo) {
    m_remotes.document->Unplug();
    auto cameras = Make();
    // With the document camera unplugged before Start, nothing attaches. No hook fires, Turn
    // returns false, and Refocus reports kNoCamera.
    EXPECT_EQ(cameras->Start(), CameraProblem::kDocumentMissing);
    EXPECT_FALSE(cameras->Document());
    EXPECT_FALSE(cameras->Turn(90));
    EXPECT_EQ(cameras->Refocus(), CStationCameras::FocusResult::kNoCamera);
    EXPECT_TRUE(m_events.empty());
}

}  // namespace
}  // namespace velmora
