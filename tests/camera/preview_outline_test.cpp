#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "camera/camera_startup.h"
#include "camera/capture_device.h"
#include "capture/document_detector.h"
#include "evaluation_scenes.h"
#include "output/system_settings.h"
#include "support/temp_dir.h"
#include "virtual_camera_fixture.h"

namespace velmora {
namespace {

bool Near(const cv::RotatedRect& a, const cv::RotatedRect& b) {
    return cv::norm(a.center - b.center) < 8.0 &&
           std::abs(a.size.area() - b.size.area()) < 0.03 * b.size.area();
}

// A site that keeps the edge rules alone (IMAGE/RefineDetection=FALSE)
// sees their rectangle in the preview too, not the refined page that its
// captures would not cut. The page's corner runs off the frame, where the
// two answers differ plainly.
TEST(PreviewOutline, FollowsTheRefinementSettingFromStartUpOn) {
    test::TempDir dir;
    const scenes::EvaluationScene scene = scenes::MakeEvaluationScene("corner_cut", 7);
    ASSERT_EQ(scene.image.size(), cv::Size(2592, 1944));
    const std::string path = (dir / "corner_cut.png").string();
    ASSERT_TRUE(cv::imwrite(path, scene.image));
    const DocumentDetection rules = DetectDocument(scene.image, RulesOnly());
    const DocumentDetection refined = DetectDocument(scene.image);
    ASSERT_TRUE(rules.found);
    ASSERT_TRUE(refined.found);
    ASSERT_FALSE(Near(rules.rect, refined.rect));  // else the test could not tell them apart

    AddVirtualCamera(path);
    SystemSettings settings;
    settings.docVid = "3C4D";  // the virtual camera's identity
    settings.docPid = "1B2C";
    settings.docCamWidth = 2592;
    settings.docCamHeight = 1944;
    settings.cutPageType = CropMode::kDeskew;  // the outline is on
    settings.refineDetection = false;
    DocumentCameraStart start = StartSelectedDocumentCamera(settings);
    ASSERT_TRUE(start.camera) << start.error;
    CCaptureDevice& camera = *start.camera;
    ASSERT_TRUE(camera.IsOverlayOn());

    // The first frames may come from before the settings were applied.
    ASSERT_TRUE(camera.WaitForFrames(2, test::kPatienceMs));
    std::vector<cv::RotatedRect> outline = camera.GetOutline();
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_TRUE(Near(outline[0], rules.rect)) << outline[0].center << " " << outline[0].size;

    // Changed in the settings dialog: the next frames follow.
    camera.SetOutlineRefinement(true);
    ASSERT_TRUE(camera.WaitForFrames(2, test::kPatienceMs));
    outline = camera.GetOutline();
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_TRUE(Near(outline[0], refined.rect)) << outline[0].center << " " << outline[0].size;

    // A rebuilt stream (a new size) keeps the setting.
    camera.SetOutlineRefinement(false);
    ASSERT_EQ(camera.SetSize(1296, 972), BuildStatus::kOk);
    ASSERT_EQ(camera.SetSize(2592, 1944), BuildStatus::kOk);
    ASSERT_TRUE(camera.WaitForFrames(2, test::kPatienceMs));
    outline = camera.GetOutline();
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_TRUE(Near(outline[0], rules.rect)) << outline[0].center << " " << outline[0].size;
    camera.Teardown();
}

}  // namespace
}  // namespace velmora
