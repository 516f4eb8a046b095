/*
 * Tests the page detector and its helpers on synthetic scenes. It covers converting rotated
 * rectangles to an angle in [-90, 0), and finding a single page in many positions with the
 * edge-density rules alone. It also checks the edge mask against a plain float reference,
 * extracting and trimming the found rectangle, perspective cropping, the four-point affine fit,
 * and the mask repairs that close regions cut by the frame edge. Scenes come from test::MakeScene,
 * whose quads give the true page corners to compare against.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "capture/affine_fit.h"
#include "capture/document_detector.h"
#include "capture/mask_repair.h"
#include "capture/page_segmentation.h"
#include "capture/rotated_rect_convention.h"
#include "scene_fixture.h"

namespace velmora {
namespace {

using scenes::PageKind;
using test::DocumentSpec;

const cv::Size kFrame(1200, 900);

// The edge-density rules alone: these tests hold them to their letter.
DocumentDetection Detect(const cv::Mat& frame) { return DetectDocument(frame, RulesOnly()); }

TEST(RotatedRectConvention, QuarterTurnsReachMinusNinetyToZero) {
    struct Case {
        cv::RotatedRect in;
        cv::Size2f size;
        float angle;
    };
    // Each quarter turn added or taken away swaps width and height. 30 becomes -60 and -120
    // becomes -30, both with the sides swapped. 90 needs two quarter turns to reach -90 and keeps
    // its size, and -30 is already in range.
    const Case cases[] = {
        {{{5, 5}, {40, 20}, 90.0f}, {40, 20}, -90.0f},  // upright, as OpenCV 4.6 reports it
        {{{5, 5}, {40, 20}, 30.0f}, {20, 40}, -60.0f},
        {{{5, 5}, {40, 20}, 0.5f}, {20, 40}, -89.5f},
        {{{5, 5}, {40, 20}, -30.0f}, {40, 20}, -30.0f},  // already legacy
        {{{5, 5}, {40, 20}, -120.0f}, {20, 40}, -30.0f},
    };
    for (const Case& c : cases) {
        const cv::RotatedRect out = ToLegacyAngle(c.in);
        EXPECT_FLOAT_EQ(out.angle, c.angle) << c.in.angle;
        EXPECT_EQ(out.size, c.size) << c.in.angle;
        // The centre is never moved by the conversion.
        EXPECT_EQ(out.center, c.in.center);
    }
}

TEST(RotatedRectConvention, MinAreaRectOfTurnedRectangles) {
    // The same rectangle turned both ways: the angle always lands in [-90, 0)
    // and the corners describe the original shape.
    for (float turn : {-30.0f, -12.0f, 12.0f, 30.0f, 0.0f, 90.0f}) {
        const cv::RotatedRect truth({100, 100}, {80, 40}, turn);
        cv::Point2f corners[4];
        truth.points(corners);
        // The four exact corners of a turned rectangle go in, so the fit must recover it within
        // half a pixel.
        const cv::RotatedRect r = LegacyMinAreaRect(std::vector<cv::Point2f>(corners, corners + 4));
        EXPECT_GE(r.angle, -90.0f) << turn;
        EXPECT_LT(r.angle, 0.0f) << turn;
        EXPECT_TRUE(test::SameRect(r, truth, 0.5f)) << turn;
    }
}

struct SceneCase {
    const char* name;
    DocumentSpec page;
};

// Test listings (and ctest's names) show the case's name, not its bytes.
void PrintTo(const SceneCase& scene, std::ostream* out) { *out << scene.name; }

class DetectScene : public ::testing::TestWithParam<SceneCase> {};

TEST_P(DetectScene, FindsTheVisiblePage) {
    const SceneCase& c = GetParam();
    const test::TestScene scene = test::MakeScene(kFrame, {c.page});
    // The found rectangle must match the part of the drawn page inside the frame within 25 pixels.
    // Every outline point must lie within 5 pixels of the frame.
    const DocumentDetection d = Detect(scene.image);
    ASSERT_TRUE(d.found) << c.name;
    EXPECT_TRUE(test::SameRect(d.rect, test::VisibleRect(scene.quads[0], kFrame), 25.0f)) << c.name;
    ASSERT_FALSE(d.outline.empty());
    for (const cv::Point& p : d.outline) {
        EXPECT_TRUE(p.x >= -5 && p.y >= -5 && p.x <= kFrame.width + 5 && p.y <= kFrame.height + 5);
    }
}

// Interior regions turned either way and in perspective; pages cut by the
// frame that become edge lines (one or a pair) and corner pieces.
INSTANTIATE_TEST_SUITE_P(
    Pages, DetectScene,
    ::testing::Values(
        SceneCase{"turned clockwise", {PageKind::TextPage, {500, 700}, {600, 450}, 12.0f, 0.0f}},
        SceneCase{"turned anticlockwise",
                  {PageKind::TextPage, {500, 700}, {600, 450}, -12.0f, 0.0f}},
        SceneCase{"steeply clockwise", {PageKind::TextPage, {500, 650}, {600, 450}, 35.0f, 0.0f}},
        SceneCase{"steeply anticlockwise",
                  {PageKind::TextPage, {500, 650}, {600, 450}, -35.0f, 0.0f}},
        SceneCase{"landscape turned", {PageKind::TextPage, {760, 540}, {600, 450}, -8.0f, 0.0f}},
        SceneCase{"in perspective", {PageKind::TextPage, {520, 720}, {600, 450}, 6.0f, 0.06f}},
        SceneCase{"touching the left edge",
                  {PageKind::TextPage, {500, 700}, {200, 450}, 3.0f, 0.0f}},
        SceneCase{"off top and bottom", {PageKind::TextPage, {560, 1200}, {600, 450}, 2.0f, 0.0f}},
        SceneCase{"off left and right", {PageKind::TextPage, {1500, 500}, {600, 450}, 2.0f, 0.0f}},
        SceneCase{"off three edges", {PageKind::TextPage, {900, 1200}, {300, 450}, 1.0f, 0.0f}},
        SceneCase{"over the top-left corner",
                  {PageKind::TextPage, {900, 700}, {330, 250}, 0.0f, 0.0f}}),
    [](const ::testing::TestParamInfo<SceneCase>& param) {
        // Parameter names may hold only letters, digits and underscores, so every other character
        // becomes '_': "turned clockwise" gives turned_clockwise. The cast keeps std::isalnum
        // defined for bytes above 127.
        std::string name = param.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST(EdgeMask, SameAsPerChannelFloatSobel) {
    // The fast path (one median over all channels, spatialGradient in 16
    // bits) must give the mask the straightforward float computation gives.
    const test::TestScene scene =
        test::MakeScene(kFrame, {{PageKind::TextPage, {500, 700}, {600, 450}, 12.0f, 0}});
    cv::Mat small;
    // The reference works at a fifth of the size, matching the 0.2 passed to EdgeMask below.
    cv::resize(scene.image, small, cv::Size(), 0.2, 0.2, cv::INTER_LINEAR);
    std::vector<cv::Mat> channels;
    cv::split(small, channels);
    cv::Mat edges = cv::Mat::zeros(small.size(), CV_32FC1), gx, gy;
    // For each channel: a median of 9, then 3 × 3 Sobel in x and y, with the absolute values of
    // all channels summed into one map.
    for (cv::Mat& c : channels) {
        cv::medianBlur(c, c, 9);
        cv::Sobel(c, gx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_DEFAULT);
        cv::Sobel(c, gy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_DEFAULT);
        edges += cv::abs(gx);
        edges += cv::abs(gy);
    }
    cv::Scalar mean, stddev;
    cv::meanStdDev(edges, mean, stddev);
    cv::Mat expected;
    // The threshold is the mean plus 8 times the square root of the standard deviation. A dilate
    // followed by an erode with the default 3 × 3 element then closes small gaps.
    cv::threshold(edges, expected, mean[0] + 8.0 * std::sqrt(stddev[0]), 255, cv::THRESH_BINARY);
    expected.convertTo(expected, CV_8U);
    cv::dilate(expected, expected, cv::Mat());
    cv::erode(expected, expected, cv::Mat());

    const cv::Mat actual = page_segmentation::EdgeMask(scene.image, 9, 3, 0.2, 8.0);
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_EQ(cv::norm(actual, expected, cv::NORM_INF), 0);
    // Requiring a non-empty mask keeps two all-zero masks from passing.
    EXPECT_GT(cv::countNonZero(actual), 0);
}

TEST(DetectDocument, BlankDeskAndDegenerateFramesAreNotFound) {
    EXPECT_FALSE(Detect(cv::Mat()).found);
    EXPECT_FALSE(Detect(cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(200))).found);
    EXPECT_FALSE(Detect(cv::Mat(kFrame, CV_8UC3, cv::Scalar::all(0))).found);
    EXPECT_FALSE(Detect(cv::Mat(kFrame, CV_8UC3, cv::Scalar::all(255))).found);
    // One-pixel and uniform frames of either channel count give nothing to find.
    EXPECT_FALSE(Detect(cv::Mat(kFrame, CV_8UC1, cv::Scalar::all(90))).found);
}

TEST(DetectDocument, OneChannelFrameFindsThePage) {
    const test::TestScene scene =
        test::MakeScene(kFrame, {{PageKind::TextPage, {500, 700}, {600, 450}, -10.0f, 0}});
    cv::Mat grey;
    // Converted to one channel, the scene must still yield the page.
    cv::cvtColor(scene.image, grey, cv::COLOR_BGR2GRAY);
    const DocumentDetection d = Detect(grey);
    ASSERT_TRUE(d.found);
    EXPECT_TRUE(test::SameRect(d.rect, test::VisibleRect(scene.quads[0], kFrame), 25.0f));
}

TEST(ExtractRotatedRect, UprightRectangleCopiesThePixels) {
    cv::Mat image(60, 80, CV_8UC3);
    cv::randu(image, 0, 255);
    const cv::Mat out = ExtractRotatedRect(image, cv::RotatedRect({40, 30}, {20, 10}, 0.0f));
    ASSERT_EQ(out.size(), cv::Size(20, 10));
    // Centre (40, 30) and size 20 × 10 cover columns 30 to 49 and rows 25 to 34, which are copied
    // unchanged.
    EXPECT_EQ(cv::norm(out, image(cv::Rect(30, 25, 20, 10)), cv::NORM_INF), 0);
}

TEST(ExtractRotatedRect, SteepAngleKeepsThePageUpright) {
    // -80 degrees in the legacy convention is a page turned by 10 degrees
    // with its sides exchanged: the output has width rows and height columns.
    cv::Mat image(400, 400, CV_8UC1, cv::Scalar(0));
    const cv::RotatedRect page({200, 200}, {240, 160}, -80.0f);
    cv::Point2f corners[4];
    page.points(corners);
    std::vector<cv::Point> poly(corners, corners + 4);
    // The page is drawn in grey 200 on black at exactly the rectangle's corners.
    cv::fillConvexPoly(image, poly, cv::Scalar(200));
    const cv::Mat out = ExtractRotatedRect(image, page);
    ASSERT_EQ(out.rows, 240);
    ASSERT_EQ(out.cols, 160);
    // The inside (away from the antialiased border) is the page's grey.
    EXPECT_EQ(cv::countNonZero(out(cv::Rect(5, 5, 150, 230)) != 200), 0);
}

TEST(ExtractRotatedRect, OutsideTheImageIsWhite) {
    const cv::Mat image(100, 100, CV_8UC3, cv::Scalar::all(10));
    const cv::Mat out = ExtractRotatedRect(image, cv::RotatedRect({90, 50}, {40, 20}, 0.0f));
    ASSERT_EQ(out.size(), cv::Size(40, 20));
    // The rectangle spans x 70 to 110 on a 100-wide image. Column 5 reads x 75, which is inside,
    // and column 35 reads x 105, which is outside.
    EXPECT_EQ(out.at<cv::Vec3b>(10, 5), cv::Vec3b(10, 10, 10));
    EXPECT_EQ(out.at<cv::Vec3b>(10, 35), cv::Vec3b(255, 255, 255));
    // A width of 0.5 pixels gives no output.
    EXPECT_TRUE(ExtractRotatedRect(image, cv::RotatedRect({50, 50}, {0.5f, 20}, -10.0f)).empty());
}

TEST(DeskewCrop, StraightensAndTrimsThePage) {
    for (float turn : {-14.0f, 14.0f}) {
        const test::TestScene scene =
            test::MakeScene(kFrame, {{PageKind::TextPage, {500, 700}, {600, 450}, turn, 0}});
        const std::optional<cv::Mat> page = DeskewCrop(scene.image, 20);
        ASSERT_TRUE(page.has_value()) << turn;
        // Portrait stays portrait whichever way the page was turned.
        EXPECT_NEAR(page->cols, 500 - 40, 15) << turn;
        EXPECT_NEAR(page->rows, 700 - 40, 15) << turn;
        // Nothing of the dark desk is left at the edges after the trim.
        cv::Mat grey;
        cv::cvtColor(*page, grey, cv::COLOR_BGR2GRAY);
        EXPECT_GT(cv::mean(grey.row(0))[0], 200) << turn;
        EXPECT_GT(cv::mean(grey.col(0))[0], 200) << turn;
        EXPECT_GT(cv::mean(grey.row(grey.rows - 1))[0], 200) << turn;
    }
}

TEST(DeskewCrop, SmallDocumentKeepsItsMargin) {
    // A card under 8% of the frame is kept whole.
    const test::TestScene scene =
        test::MakeScene(kFrame, {{PageKind::IdCard, {300, 190}, {600, 450}, -7.0f, 0}});
    const std::optional<cv::Mat> card = DeskewCrop(scene.image, 20);
    // 300 × 190 is about 5.3% of 1200 × 900, so no margin is cut.
    ASSERT_TRUE(card.has_value());
    EXPECT_NEAR(card->cols, 300, 12);
    EXPECT_NEAR(card->rows, 190, 12);
}

TEST(DeskewCrop, PageSmallerThanTwiceTheMarginIsKeptUntrimmed) {
    const cv::Mat frame(100, 100, CV_8UC3, cv::Scalar::all(50));
    const cv::Mat warped(30, 60, CV_8UC3, cv::Scalar::all(200));
    const cv::RotatedRect big({50, 50}, {90, 90}, -10.0f);  // 81% of the frame
    // The 90 × 90 rectangle is 81% of the frame. Margin 20 would remove 40 rows from a 30-row
    // image, so the image is kept whole, while margin 10 leaves (60 - 20) × (30 - 20) = 40 × 10. A
    // 20 × 20 rectangle, 4% of the frame, is not trimmed.
    EXPECT_EQ(TrimDetectedPage(frame, warped, big, 20).size(), cv::Size(60, 30));
    EXPECT_EQ(TrimDetectedPage(frame, warped, big, 10).size(), cv::Size(40, 10));
    EXPECT_EQ(
        TrimDetectedPage(frame, warped, cv::RotatedRect({50, 50}, {20, 20}, -10.0f), 10).size(),
        cv::Size(60, 30));
}

TEST(DeskewCrop, NoDocumentIsNotFound) {
    // A desk with no document yields no crop from either method.
    EXPECT_FALSE(DeskewCrop(scenes::MakeDesk(kFrame, 3), 20).has_value());
    EXPECT_FALSE(DeformationCrop(scenes::MakeDesk(kFrame, 3), 10).has_value());
}

TEST(DeformationCrop, MapsThePageInPerspective) {
    const test::TestScene scene =
        test::MakeScene(kFrame, {{PageKind::TextPage, {520, 720}, {600, 450}, -6.0f, 0.05f}});
    const std::optional<cv::Mat> page = DeformationCrop(scene.image, 10);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->type(), scene.image.type());
    // Margin 10 takes 20 pixels off each side length, with a tolerance of 30 for the perspective.
    EXPECT_NEAR(page->cols, 520 - 20, 30);
    EXPECT_NEAR(page->rows, 720 - 20, 30);
    cv::Mat grey;
    cv::cvtColor(*page, grey, cv::COLOR_BGR2GRAY);
    // The page's corners are sampled from the paper, not the desk.
    for (cv::Point p : {cv::Point(3, 3), cv::Point(grey.cols - 4, 3), cv::Point(3, grey.rows - 4),
                        cv::Point(grey.cols - 4, grey.rows - 4)}) {
        EXPECT_GT(grey.at<uchar>(p), 170) << p;
    }
}

TEST(FitAffine, RecoversAnAffineMapAndFitsOthersByLeastSquares) {
    const std::array<cv::Point2d, 4> from = {cv::Point2d(0, 0), {100, 0}, {100, 50}, {0, 50}};
    const cv::Matx23d truth(0.9, -0.2, 30, 0.15, 1.1, -7);
    std::array<cv::Point2d, 4> to;
    // The targets are the true map applied to the rectangle's corners, so the fit must be exact.
    for (size_t i = 0; i < 4; ++i) to[i] = truth * cv::Vec3d(from[i].x, from[i].y, 1);
    const auto exact = FitAffine(from, to);
    ASSERT_TRUE(exact.has_value());
    EXPECT_LT(cv::norm(cv::Mat(*exact), cv::Mat(truth), cv::NORM_INF), 1e-9);

    // A keystone quad has no exact affine map; the least-squares answer
    // matches the solution of the full 8 x 6 system.
    const std::array<cv::Point2d, 4> keystone = {cv::Point2d(10, 0), {90, 0}, {100, 50}, {0, 50}};
    const auto fit = FitAffine(from, keystone);
    ASSERT_TRUE(fit.has_value());
    // Rows 2i and 2i+1 are the x and y equations of point i. The unknowns are the six affine
    // entries in row order, which is why the 2 × 3 result is reshaped to one column of 6 for the
    // comparison.
    cv::Mat a = cv::Mat::zeros(8, 6, CV_64F), b(8, 1, CV_64F);
    for (int i = 0; i < 4; ++i) {
        a.at<double>(2 * i, 0) = from[i].x, a.at<double>(2 * i, 1) = from[i].y,
                            a.at<double>(2 * i, 2) = 1;
        a.at<double>(2 * i + 1, 3) = from[i].x, a.at<double>(2 * i + 1, 4) = from[i].y,
                                a.at<double>(2 * i + 1, 5) = 1;
        b.at<double>(2 * i) = keystone[i].x, b.at<double>(2 * i + 1) = keystone[i].y;
    }
    cv::Mat x;
    cv::solve(a, b, x, cv::DECOMP_SVD);
    EXPECT_LT(cv::norm(cv::Mat(*fit).reshape(1, 6), x, cv::NORM_INF), 1e-9);
}

TEST(FitAffine, CoincidingPointsAreRejected) {
    const std::array<cv::Point2d, 4> from = {cv::Point2d(0, 0), {100, 0}, {100, 50}, {0, 50}};
    const std::array<cv::Point2d, 4> same = {cv::Point2d(5, 5), {5, 5}, {5, 5}, {5, 5}};
    // Four targets at one point, two equal targets, or four equal sources all give no fit.
    EXPECT_FALSE(FitAffine(from, same).has_value());
    const std::array<cv::Point2d, 4> twoEqual = {cv::Point2d(0, 0), {100, 0}, {100, 0}, {0, 50}};
    EXPECT_FALSE(FitAffine(from, twoEqual).has_value());
    EXPECT_FALSE(FitAffine(same, from).has_value());
}

TEST(MaskRepair, LinePairClosesTheRegionBetweenTwoFrameHeightLines) {
    cv::Mat mask = cv::Mat::zeros(100, 120, CV_8UC1);
    // Two lines run from the top row to the bottom row, near x 20 and x 90 to 97.
    const std::vector<mask_repair::Contour> lines = {{{20, 0}, {20, 99}, {22, 99}, {22, 0}},
                                                     {{90, 0}, {95, 99}, {97, 99}, {92, 0}}};
    ASSERT_TRUE(mask_repair::CloseLinePair(mask, lines, true));
    std::vector<mask_repair::Contour> outer;
    cv::findContours(mask, outer, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    ASSERT_EQ(outer.size(), 1u);
    const cv::Rect box = cv::boundingRect(outer[0]);
    EXPECT_LE(box.x, 20);
    EXPECT_GE(box.x + box.width, 96);
    // One line alone cannot form a pair.
    EXPECT_FALSE(mask_repair::CloseLinePair(mask, {lines[0]}, true));
}

TEST(MaskRepair, SingleLineClosesTowardsTheFartherEdgeAndRefusesEdgeHuggers) {
    cv::Mat mask = cv::Mat::zeros(100, 120, CV_8UC1);
    // A frame-width line in the lower half: closed upwards to the top edge.
    ASSERT_TRUE(mask_repair::CloseSingleLine(mask, {{0, 70}, {119, 72}, {119, 74}, {0, 72}}));
    EXPECT_EQ(mask.at<uchar>(0, 60), 255);
    EXPECT_EQ(mask.at<uchar>(99, 60), 0);
    // A line within 2% of the frame size of an edge is refused.
    cv::Mat other = cv::Mat::zeros(100, 120, CV_8UC1);
    // Row 99 is the bottom edge itself, within 2% of 100 rows, so the mask is left untouched.
    EXPECT_FALSE(mask_repair::CloseSingleLine(other, {{0, 99}, {119, 99}}));
    EXPECT_EQ(cv::countNonZero(other), 0);
}

TEST(MaskRepair, CornerPieceIsFilledOrErasedTowardsItsCorner) {
    // An L-shaped boundary near the top-left corner.
    const mask_repair::Contour piece = {{0, 60}, {50, 60}, {50, 0}, {52, 0}, {52, 62}, {0, 62}};
    cv::Mat mask = cv::Mat::zeros(100, 120, CV_8UC1);
    mask_repair::CompleteCorner(mask, piece, true);
    // With true, the area inside the L toward the corner, such as row 30, column 25, is filled,
    // while the far side stays empty. With false, the same area is cleared.
    EXPECT_EQ(mask.at<uchar>(30, 25), 255);
    EXPECT_EQ(mask.at<uchar>(80, 100), 0);
    mask_repair::CompleteCorner(mask, piece, false);
    EXPECT_EQ(mask.at<uchar>(30, 25), 0);
}

}  // namespace
}  // namespace velmora
