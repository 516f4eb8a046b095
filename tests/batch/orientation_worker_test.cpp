/*
 * Tests how the orientation worker decides and reports page turns, driven through a callback into
 * a thread-safe queue. The pure helper RotationAfterTurn is checked on its own. The worker is
 * checked three ways: against a camera with no frames, against a missing template, and against a
 * virtual camera showing a rendered page upside down. In the last case the test plays the window's
 * part: it applies each reported turn to the camera and then calls RotationApplied, in that order.
 */
#include "batch/orientation_worker.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>
#include <opencv2/freetype.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/capture_device.h"
#include "camera/device_discovery.h"
#include "recognition/ocr_text.h"
#include "scene_generator.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

// Tests that render text skip when this font file is absent.
const char* const kFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Notices as the window's thread receives them.
class NoticeQueue {
public:
    // Called from the worker's thread through the notice callback; notify_one wakes a Pop blocked
    // in wait_for.
    void Push(const OrientationNotice& notice) {
        std::lock_guard lock(m_mutex);
        m_notices.push_back(notice);
        m_ready.notify_one();
    }
    // The next notice; nullopt when none came within two minutes.
    std::optional<OrientationNotice> Pop() {
        std::unique_lock lock(m_mutex);
        // The predicate guards against spurious wake-ups. A notice pushed before Pop starts
        // waiting is still found, because the queue is checked before any wait.
        if (!m_ready.wait_for(lock, std::chrono::minutes(2),
                              [this] { return !m_notices.empty(); })) {
            return std::nullopt;
        }
        // Copied out before pop_front, since front() refers to the element being removed.
        const OrientationNotice notice = m_notices.front();
        m_notices.pop_front();
        return notice;
    }

private:
    std::mutex m_mutex;  // guards m_notices
    std::condition_variable m_ready;
    std::deque<OrientationNotice> m_notices;
};

// The new rotation is the current one minus the detected angle, wrapped into 0..359. For example
// 90 - 180 = -90 gives 270, and 270 - 270 gives 0.
TEST(OrientationWorker, RotationTurnsBackByTheDetectedAngle) {
    EXPECT_EQ(RotationAfterTurn(0, 180), 180);
    EXPECT_EQ(RotationAfterTurn(90, 180), 270);
    EXPECT_EQ(RotationAfterTurn(0, 90), 270);
    EXPECT_EQ(RotationAfterTurn(270, 270), 0);
    EXPECT_EQ(RotationAfterTurn(180, 0), 180);
}

// A camera that is gone, or a template that is missing, ends the worker
// with its "ended" notice.
TEST(OrientationWorker, EndsByItselfWithoutTemplateOrCamera) {
    // Every frame request fails, and WaitForNewFrames reports success at once, so the worker never
    // waits and can only run out of frames.
    class NoCamera : public IOrientationFrames {
    public:
        std::optional<cv::Mat> CurrentFrame() override { return std::nullopt; }
        bool WaitForNewFrames(int, std::chrono::milliseconds) override { return true; }
    } camera;
    NoticeQueue notices;
    // The template path does not exist, so the worker must end without reading any frame.
    COrientationWorker missing(camera, "/nonexistent/OCR_RLDA_LN_Gra.tpl",
                               [&](const OrientationNotice& n) { notices.Push(n); });
    missing.Start();
    std::optional<OrientationNotice> notice = notices.Pop();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->ended);
    missing.Stop();

    // The second worker gets a real template but the same frameless camera, so the "ended" notice
    // here comes from the missing frames alone.
    const std::filesystem::path templatePath = LocateOcrTemplate();
    if (templatePath.empty()) GTEST_SKIP() << "no trained template (VELMORA_BUILD_TEMPLATE=OFF)";
    COrientationWorker gone(camera, templatePath.string(),
                            [&](const OrientationNotice& n) { notices.Push(n); });
    gone.Start();
    notice = notices.Pop();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->ended);
}

// A page shown upside down by the (virtual) document camera: the worker's
// notice turns the preview by 180 degrees, and from then on the page reads
// upright and the rotation stays.
TEST(OrientationWorker, TurnsAnUpsideDownPageUprightOnThePreview) {
    const std::filesystem::path templatePath = LocateOcrTemplate();
    if (templatePath.empty()) GTEST_SKIP() << "no trained template (VELMORA_BUILD_TEMPLATE=OFF)";
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "fonts-noto-cjk missing";

    // A page of printed Chinese on the desk, photographed upside down.
    const cv::Size frameSize(2592, 1944);
    cv::Mat page(1500, 1160, CV_8UC3, cv::Scalar(236, 238, 240));
    auto fonts = cv::freetype::createFreeType2();
    fonts->loadFontData(kFont, 2);
    const char* lines[] = {"我们的国家和人民", "都在发展经济建设", "社会主义现代化的",
                           "工作学习生活方面", "中华人民共和国成", "立以来取得了很大"};
    for (int i = 0; i < 6; ++i) {
        fonts->putText(page, lines[i], {80, 200 + i * 200}, 110, cv::Scalar(30, 30, 30), -1,
                       cv::LINE_AA, true);
    }
    // The page is pasted at the centre of the 2592 x 1944 desk, (1296, 972).
    cv::Mat scene = scenes::MakeDesk(frameSize, 5);
    scenes::PasteDocument(scene, page,
                          scenes::PlaceQuad({1296, 972}, cv::Size2f(page.size()), 3.0f));
    // Rotating the whole scene makes the camera deliver the page upside down, so the expected
    // correction is exactly 180.
    cv::rotate(scene, scene, cv::ROTATE_180);
    test::TempDir dir;
    const std::string picture = (dir / "upside_down.png").string();
    ASSERT_TRUE(cv::imwrite(picture, scene));

    VirtualCameraConfig config;
    config.source = picture;
    DeviceEnvironment environment;
    // Both roots point at directories that do not exist, so device discovery finds only the
    // virtual camera configured below.
    environment.sysfsRoot = dir / "no-sysfs";
    environment.devRoot = dir / "no-dev";
    environment.virtualCameras.push_back(config);
    SetDeviceEnvironment(environment);
    CCaptureDevice camera;
    ASSERT_EQ(camera.BuildGraph(config.vid, config.pid, std::nullopt, false, 0), BuildStatus::kOk);
    ASSERT_TRUE(camera.Run());
    ASSERT_TRUE(camera.WaitForFrames(1, 60000));

    // Adapts the capture device to the frame interface the worker reads from.
    CCameraOrientationFrames frames(camera);
    NoticeQueue notices;
    COrientationWorker worker(frames, templatePath.string(),
                              [&](const OrientationNotice& n) { notices.Push(n); });
    // Enabling starts the worker's thread, so Running() is expected to be true right away.
    worker.SetEnabled(true);
    EXPECT_TRUE(worker.Running());
    // The window's side: turn the preview back by each angle reported.
    std::vector<int> rotations;
    int uprightAfterTurn = 0;
    // Ends after three zero-angle decisions that come after at least one turn. Decisions of 0
    // before any turn are not counted, and 60 decisions without that outcome fail the test.
    for (int decisions = 0; uprightAfterTurn < 3; ++decisions) {
        ASSERT_LT(decisions, 60) << "the page was never turned upright";
        const std::optional<OrientationNotice> notice = notices.Pop();
        ASSERT_TRUE(notice) << "no decision within two minutes";
        ASSERT_FALSE(notice->ended);
        if (notice->angle != 0) {
            // The camera rotation is changed first and the worker is told afterwards, so that the
            // worker can tell which frames were taken after the turn.
            ASSERT_TRUE(camera.SetRotation(RotationAfterTurn(camera.GetRotation(), notice->angle)));
            worker.RotationApplied();
            rotations.push_back(camera.GetRotation());
        } else if (!rotations.empty()) {
            ++uprightAfterTurn;
        }
    }
    worker.SetEnabled(false);
    EXPECT_FALSE(worker.Running());
    // Exactly one turn of 180 is expected. A second turn would mean the worker judged an upright
    // page as still turned.
    EXPECT_EQ(rotations, std::vector<int>{180});
    // A 180-degree turn keeps the width and height, so the frame size is unchanged.
    EXPECT_EQ(camera.GetCurrentFrame().size(), frameSize);
    camera.Teardown();
    // Restores the default environment so that later tests in the process do not see the virtual
    // camera.
    SetDeviceEnvironment(DeviceEnvironment{});
}

}  // namespace
}  // namespace velmora
