/*
 * Exercises the capture device's control calls against the emulated UVC camera. One part is the
 * property range, get and set calls that take plain values. The other is the raw V4L2 control list
 * with its menus and inactive flags. The fixture builds the graph for the camera before each test
 * body, so every call goes to an open device. Exposure and focus switch between manual and
 * automatic by value alone. A value in range sets manual, one past the maximum sets automatic. The
 * control list's states change as the exposure mode changes, so the order of the cases matters.
 */
#include <linux/videodev2.h>

#include <gtest/gtest.h>

#include "camera/capture_device.h"
#include "emulated_camera_fixture.h"

namespace velmora {
namespace {

// Extends the emulated-camera fixture so that each test starts with a built capture graph. The
// camera member exists before SetUp runs and lives until the test ends.
class EmulatedControls : public test::EmulatedCameraTest {
protected:
    void SetUp() override {
        test::EmulatedCameraTest::SetUp();
        // The base SetUp may have skipped the test (no preloaded library) or failed its reset;
        // building the graph then would only add a second failure, so it returns first.
        if (IsSkipped() || HasFatalFailure()) return;
        // Vendor id comes before product id here, matching vid_3c4d&pid_1a2b in the device path;
        // CountDevices takes the two the other way round.
        ASSERT_EQ(m_camera.BuildGraph("3C4D", "1A2B", std::nullopt, false, 0), BuildStatus::kOk);
    }
    // Linear search by V4L2 control id. It returns a pointer into the caller's vector, or nullptr
    // when the id is absent, so callers assert before dereferencing. The pointer is only good
    // until that vector is reassigned.
    const CameraControl* Find(const std::vector<CameraControl>& controls, uint32_t id) {
        for (const CameraControl& control : controls) {
            if (control.id == id) return &control;
        }
        return nullptr;
    }
    CCaptureDevice m_camera;
};

// Exposure in range becomes manual with the exact value. One past the maximum (5001) turns it
// automatic and the camera substitutes its own reading. A later in-range value returns it to
// manual.
TEST_F(EmulatedControls, ExposureIsSetReadBackAndHandedToTheCamera) {
    PropertyRange range;
    ASSERT_EQ(m_camera.GetPropertyRange(CameraProperty::Exposure, range), ControlStatus::kOk);
    EXPECT_EQ(range.minimum, 1);  // 100 us units
    EXPECT_EQ(range.maximum, 5000);
    EXPECT_EQ(range.defaultValue, 156);
    // Both flags in the range mean the property can be switched either way; the current mode shows
    // in the value's flags.
    EXPECT_EQ(range.flags, kPropertyAuto | kPropertyManual);

    PropertyValue value;
    ASSERT_EQ(m_camera.GetProperty(CameraProperty::Exposure, value), ControlStatus::kOk);
    EXPECT_EQ(value.flags, kPropertyAuto);  // the camera starts in aperture priority
    ASSERT_EQ(m_camera.SetProperty(200, CameraProperty::Exposure), ControlStatus::kOk);
    ASSERT_EQ(m_camera.GetProperty(CameraProperty::Exposure, value), ControlStatus::kOk);
    EXPECT_EQ(value.value, 200);
    EXPECT_EQ(value.flags, kPropertyManual);
    // Past the range: automatic, and the camera reports its own value.
    ASSERT_EQ(m_camera.SetProperty(range.maximum + 1, CameraProperty::Exposure),
              ControlStatus::kOk);
    ASSERT_EQ(m_camera.GetProperty(CameraProperty::Exposure, value), ControlStatus::kOk);
    EXPECT_EQ(value.flags, kPropertyAuto);
    // Only inequality is checked: in automatic mode the value is the camera's own, not one this
    // test sets.
    EXPECT_NE(value.value, 200);
    // Back to manual with the slider's value.
    ASSERT_EQ(m_camera.SetProperty(180, CameraProperty::Exposure), ControlStatus::kOk);
    ASSERT_EQ(m_camera.GetProperty(CameraProperty::Exposure, value), ControlStatus::kOk);
    EXPECT_EQ(value.value, 180);
    EXPECT_EQ(value.flags, kPropertyManual);
}

// Focus values are floored onto the step grid. Past the maximum, focus turns automatic, and the
// reading then equals the last manual value set.
TEST_F(EmulatedControls, TheFocusButtonFixesTheLensThenHandsFocusBack) {
    PropertyRange range;
    ASSERT_EQ(m_camera.GetPropertyRange(CameraProperty::Focus, range), ControlStatus::kOk);
    EXPECT_EQ(range.step, 5);
    PropertyValue value;
    // A value off the step grid goes down onto it.
    ASSERT_EQ(m_camera.SetProperty(123, CameraProperty::Focus), ControlStatus::kOk);
    ASSERT_EQ(m_camera.GetProperty(CameraProperty::Focus, value), ControlStatus::kOk);
    // 123 is 3 above 120 and 2 below 125, so reading 120 shows the value is cut down to the grid,
    // not rounded to the nearest point.
    EXPECT_EQ(value.value, 120);
    EXPECT_EQ(value.flags, kPropertyManual);
    // Setting the default first makes the value read after the switch to automatic a known number.
    ASSERT_EQ(m_camera.SetProperty(range.defaultValue, CameraProperty::Focus), ControlStatus::kOk);
    ASSERT_EQ(m_camera.SetProperty(range.maximum + 10, CameraProperty::Focus), ControlStatus::kOk);
    ASSERT_EQ(m_camera.GetProperty(CameraProperty::Focus, value), ControlStatus::kOk);
    EXPECT_EQ(value.flags, kPropertyAuto);
    EXPECT_EQ(value.value, range.defaultValue);
}

TEST_F(EmulatedControls, ThePropertyPagesListEveryControlAndSetEachOne) {
    std::vector<CameraControl> controls = m_camera.ListControls();
    // Seven controls for this camera; the cases below touch all seven ids.
    ASSERT_EQ(controls.size(), 7u);
    const CameraControl* mode = Find(controls, V4L2_CID_EXPOSURE_AUTO);
    ASSERT_TRUE(mode);
    // Only the entries the camera supports are offered.
    EXPECT_EQ(mode->menu, (std::vector<std::pair<int, std::string>>{
                              {1, "Manual Mode"}, {3, "Aperture Priority Mode"}}));
    ASSERT_TRUE(Find(controls, V4L2_CID_EXPOSURE_ABSOLUTE));
    // Absolute exposure starts inactive because the camera starts in aperture priority (menu value
    // 3).
    EXPECT_TRUE(Find(controls, V4L2_CID_EXPOSURE_ABSOLUTE)->inactive);
    EXPECT_EQ(Find(controls, V4L2_CID_POWER_LINE_FREQUENCY)->menu.size(), 3u);

    // readBack -1 marks a refused set whose control is not read back.
    struct Case {
        uint32_t id;
        int value;
        ControlStatus status;
        int readBack;
    };
    // The order is required. Mode 2 is refused and mode stays 3. A manual exposure is refused
    // while mode is 3, then accepted after mode 1. Contrast 99 is clamped to the maximum 64. Focus
    // 42 lands on the step-5 grid at 40 once autofocus is off.
    for (const Case& c : {Case{V4L2_CID_BRIGHTNESS, -10, ControlStatus::kOk, -10},
                          Case{V4L2_CID_CONTRAST, 99, ControlStatus::kOk, 64},  // clamped
                          Case{V4L2_CID_POWER_LINE_FREQUENCY, 2, ControlStatus::kOk, 2},
                          Case{V4L2_CID_EXPOSURE_AUTO, 2, ControlStatus::kRefused, 3},
                          // a manual value while the camera exposes by itself
                          Case{V4L2_CID_EXPOSURE_ABSOLUTE, 90, ControlStatus::kRefused, -1},
                          Case{V4L2_CID_EXPOSURE_AUTO, 1, ControlStatus::kOk, 1},
                          Case{V4L2_CID_EXPOSURE_ABSOLUTE, 90, ControlStatus::kOk, 90},
                          Case{V4L2_CID_FOCUS_AUTO, 0, ControlStatus::kOk, 0},
                          Case{V4L2_CID_FOCUS_ABSOLUTE, 42, ControlStatus::kOk, 40}}) {
        // Labels any failure in this iteration with the numeric id and value.
        SCOPED_TRACE(std::to_string(c.id) + " = " + std::to_string(c.value));
        EXPECT_EQ(m_camera.SetControl(c.id, c.value), c.status);
        if (c.readBack < 0) continue;
        // Fetched again because the set changed the camera's state; pointers into the earlier
        // vector are no longer valid.
        controls = m_camera.ListControls();
        ASSERT_TRUE(Find(controls, c.id));
        EXPECT_EQ(Find(controls, c.id)->value, c.readBack);
    }
    // After the mode went to manual, absolute exposure is no longer inactive.
    EXPECT_FALSE(Find(m_camera.ListControls(), V4L2_CID_EXPOSURE_ABSOLUTE)->inactive);
}

}  // namespace
}  // namespace velmora
