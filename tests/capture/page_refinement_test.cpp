#include "capture/page_refinement.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "capture/capture_job.h"
#include "capture/capture_pipeline.h"
#include "capture/document_detector.h"
#include "capture/reduce.h"
#include "evaluation_scenes.h"
#include "scene_fixture.h"

namespace velmora {
namespace {

using scenes::PageKind;

double IoU(const DocumentDetection& d, const scenes::EvaluationScene& s) {
    if (!d.found) return 0.0;
    return scenes::IoUInFrame(PageCorners(d), {s.page.begin(), s.page.end()}, s.image.size());
}

// Scenes where the rules' smallest rectangle is plainly wrong: a page whose
// corner the frame cuts off (the rectangle turns to the cut and slices the
// page diagonally), a page lying on another sheet beside a keyboard and a
// mug, a page photographed by hand at an angle.
TEST(PageRefinement, FindsThePageWhereTheRulesMissIt) {
    struct Case {
        const char* category;
        int index;
        double rulesBelow;  // what the rules alone reach, to show the case is hard
    };
    // Cluttered 1 and 5: a page on a second, darker sheet, whose sides
    // across that sheet show only a small step.
    const Case cases[] = {{"corner_cut", 7, 0.5},
                          {"cluttered", 2, 0.8},
                          {"cluttered", 1, 0.5},
                          {"cluttered", 5, 0.5},
                          {"handheld", 0, 0.95}};
    for (const Case& c : cases) {
        const scenes::EvaluationScene s = scenes::MakeEvaluationScene(c.category, c.index);
        ASSERT_FALSE(s.image.empty()) << s.name;
        const DocumentDetection rules = DetectDocument(s.image, RulesOnly());
        const DocumentDetection refined = DetectDocument(s.image);
        EXPECT_LT(IoU(rules, s), c.rulesBelow) << s.name;
        EXPECT_TRUE(refined.refined) << s.name;
        EXPECT_GT(IoU(refined, s),
                  c.category == std::string("cluttered") && c.index == 1 ? 0.9 : 0.95)
            << s.name;
        // The crop's rectangle encloses the refined corners.
        ASSERT_EQ(refined.corners.size(), 4u);
        for (const cv::Point2f& p : refined.corners) {
            EXPECT_GE(
                cv::pointPolygonTest(
                    PageCorners(DocumentDetection{true, refined.rect, {}, false, {}}), p, true),
                -2.0)
                << s.name;
        }
    }
}

TEST(PageRefinement, PlausibleRulesRectangleIsKeptExactly) {
    const cv::Size frame(1200, 900);
    for (float turn : {-12.0f, 7.0f}) {
        const test::TestScene scene =
            test::MakeScene(frame, {{PageKind::TextPage, {500, 700}, {600, 450}, turn, 0}});
        const DocumentDetection rules = DetectDocumentByRules(scene.image);
        const DocumentDetection d = DetectDocument(scene.image);
        ASSERT_TRUE(d.found);
        EXPECT_FALSE(d.refined);
        EXPECT_EQ(d.rect.center, rules.rect.center);
        EXPECT_EQ(d.rect.size, rules.rect.size);
        EXPECT_EQ(d.rect.angle, rules.rect.angle);
        EXPECT_EQ(d.outline, rules.outline);
    }
}

// Small things on a bare desk are no page, whatever the rules make of them.
TEST(PageRefinement, SmallObjectsOnABareDeskAreNoPage) {
    const cv::Size size(1296, 972);
    struct Case {
        const char* what;
        std::function<void(cv::Mat&)> draw;
    };
    const Case cases[] = {
        {"pen",
         [](cv::Mat& m) {
             scenes::DrawPen(m, {640, 480}, 380, -20, true);
         }},
        {"coin",
         [](cv::Mat& m) {
             scenes::DrawCoin(m, {500, 400}, 40);
         }},
        {"ruler",
         [](cv::Mat& m) {
             scenes::DrawRuler(m, {650, 500}, 780, 15);
         }},
        {"sticky note",
         [](cv::Mat& m) {
             scenes::DrawStickyNote(m, {600, 450}, 190, 10);
         }},
        {"ruler and note",
         [](cv::Mat& m) {
             scenes::DrawRuler(m, {650, 500}, 780, 15);
             scenes::DrawStickyNote(m, {450, 300}, 190, -10);
         }},
    };
    for (bool dark : {false, true}) {
        for (const Case& c : cases) {
            cv::Mat desk = dark ? scenes::MakeDarkDesk(size, 3) : scenes::MakeDesk(size, 3);
            c.draw(desk);
            EXPECT_FALSE(DetectDocument(desk).found) << c.what << (dark ? " on dark" : "");
        }
    }
    // Two rulers and a note, seen at smart shooting's reduced size: the
    // rules' rectangle around them is mostly desk.
    const scenes::EvaluationScene bare = scenes::MakeEvaluationScene("bare", 9);
    const cv::Mat reduced = ReduceBy(bare.image, 0.2);
    EXPECT_TRUE(DetectDocument(reduced, RulesOnly()).found);
    EXPECT_FALSE(DetectDocument(reduced).found);
}

TEST(PageRefinement, SideSupportTellsEdgesFromDesk) {
    cv::Mat image(200, 300, CV_8UC3, cv::Scalar(50, 70, 90));
    cv::rectangle(image, cv::Rect(60, 40, 150, 110), cv::Scalar(235, 240, 242), cv::FILLED);
    const page_refinement::Corners onEdges = {
        cv::Point2f(60, 40), {209, 40}, {209, 149}, {60, 149}};
    const page_refinement::Corners acrossDesk = {
        cv::Point2f(20, 10), {280, 10}, {280, 190}, {20, 190}};
    EXPECT_GT(page_refinement::SideSupport(image, onEdges).value_or(0), 0.9);
    EXPECT_LT(page_refinement::SideSupport(image, acrossDesk).value_or(1), 0.1);
    // Entirely outside the image: nothing to judge.
    const page_refinement::Corners outside = {
        cv::Point2f(-90, -90), {-10, -90}, {-10, -10}, {-90, -10}};
    EXPECT_FALSE(page_refinement::SideSupport(image, outside).has_value());
}

// IMAGE/RefineDetection=FALSE: the capture crops what the rules alone find.
TEST(PageRefinement, SettingOffCropsByTheRulesAlone) {
    const scenes::EvaluationScene s = scenes::MakeEvaluationScene("corner_cut", 7);
    CaptureJob job;
    job.settings.cutPageType = CropMode::kDeskew;
    job.settings.refineDetection = false;
    const std::vector<cv::Mat> off = ProcessFrame(job, s.image);
    const std::optional<cv::Mat> rules = DeskewCrop(s.image, kDeskewMargin, RulesOnly());
    ASSERT_EQ(off.size(), 1u);
    ASSERT_TRUE(rules.has_value());
    // The colour stage may touch the pixels; the crop shows in the size.
    EXPECT_EQ(off[0].size(), rules->size());

    job.settings.refineDetection = true;
    const std::vector<cv::Mat> on = ProcessFrame(job, s.image);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_NE(on[0].size(), rules->size());
}

}  // namespace
}  // namespace velmora
