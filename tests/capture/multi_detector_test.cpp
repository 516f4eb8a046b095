#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "capture/multi_document_detector.h"
#include "evaluation_scenes.h"
#include "scene_fixture.h"

namespace velmora {
namespace {

using scenes::PageKind;

const cv::Size kFrame(1200, 900);

std::vector<cv::RotatedRect> Detect(const cv::Mat& frame) { return DetectDocuments(frame); }

TEST(DetectDocuments, TwoCardsSideBySideAreTwoDocuments) {
    const test::TestScene scene =
        test::MakeScene(kFrame, {{PageKind::IdCard, {340, 215}, {300, 450}, -6.0f, 0},
                                 {PageKind::IdCard, {340, 215}, {880, 430}, 9.0f, 0}});
    const std::vector<cv::RotatedRect> rects = Detect(scene.image);
    ASSERT_EQ(rects.size(), 2u);
    // Contour order: findContours reports the lower region first here; match
    // by position rather than rely on it.
    for (const scenes::Quad& quad : scene.quads) {
        const cv::RotatedRect truth = test::VisibleRect(quad, kFrame);
        const bool matched =
            test::SameRect(rects[0], truth, 20.0f) || test::SameRect(rects[1], truth, 20.0f);
        EXPECT_TRUE(matched) << truth.center;
    }

    const std::vector<cv::Mat> pages = MultiDeskewCrop(scene.image, 10);
    ASSERT_EQ(pages.size(), 2u);
    for (const cv::Mat& page : pages) {
        // Cards are under 8% of the frame: kept whole, landscape.
        EXPECT_NEAR(page.cols, 340, 12);
        EXPECT_NEAR(page.rows, 215, 12);
    }
}

TEST(DetectDocuments, CardOnAPageMergesIntoOne) {
    const test::TestScene scene =
        test::MakeScene(kFrame, {{PageKind::TextPage, {560, 780}, {600, 450}, 4.0f, 0},
                                 {PageKind::IdCard, {330, 208}, {640, 520}, -12.0f, 0}});
    const std::vector<cv::RotatedRect> rects = Detect(scene.image);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_TRUE(test::SameRect(rects[0], test::VisibleRect(scene.quads[0], kFrame), 25.0f));
}

TEST(DetectDocuments, BoxesOverlappingByLessThanHalfStaySeparate) {
    // Two turned cards apart on the desk whose bounding boxes overlap a
    // little: far below half of either box, so no merge.
    const test::TestScene scene =
        test::MakeScene(kFrame, {{PageKind::IdCard, {340, 215}, {380, 330}, 25.0f, 0},
                                 {PageKind::IdCard, {340, 215}, {760, 600}, 25.0f, 0}});
    const std::vector<cv::RotatedRect> rects = Detect(scene.image);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_FALSE((rects[0].boundingRect() & rects[1].boundingRect()).empty());
}

TEST(DetectDocuments, SmallRegionsAndEmptyDesksGiveNothing) {
    EXPECT_TRUE(Detect(scenes::MakeDesk(kFrame, 5)).empty());
    EXPECT_TRUE(MultiDeskewCrop(scenes::MakeDesk(kFrame, 5), 10).empty());
    EXPECT_TRUE(Detect(cv::Mat()).empty());
    // A slip under 3% of the frame, away from the edges, is dropped.
    const test::TestScene scene =
        test::MakeScene(kFrame, {{PageKind::IdCard, {150, 95}, {600, 450}, 5.0f, 0}});
    EXPECT_TRUE(Detect(scene.image).empty());
}

// A pen, a ruler and a sticky note beside two cards: the rules close each
// into a region of its own; with the refinement only the cards are
// documents.
TEST(DetectDocuments, WithTheRefinementOnlyDocumentsAreFound) {
    test::TestScene scene =
        test::MakeScene(kFrame, {{PageKind::IdCard, {340, 215}, {300, 300}, -6.0f, 0},
                                 {PageKind::IdCard, {340, 215}, {880, 280}, 9.0f, 0}});
    scenes::DrawPen(scene.image, {520, 730}, 800, 2, false);
    scenes::DrawRuler(scene.image, {600, 560}, 700, -3);
    scenes::DrawStickyNote(scene.image, {1070, 740}, 200, 12);
    const std::vector<cv::RotatedRect> rules = DetectDocuments(scene.image, RulesOnly());
    const std::vector<cv::RotatedRect> refined = DetectDocuments(scene.image);
    EXPECT_GE(rules.size(), 4u) << "the rules take the things for documents";
    ASSERT_EQ(refined.size(), 2u);
    for (const scenes::Quad& quad : scene.quads) {
        const cv::RotatedRect truth = test::VisibleRect(quad, kFrame);
        EXPECT_TRUE(test::SameRect(refined[0], truth, 20.0f) ||
                    test::SameRect(refined[1], truth, 20.0f))
            << truth.center;
    }
}

}  // namespace
}  // namespace velmora
