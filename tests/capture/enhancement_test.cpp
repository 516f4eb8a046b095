/*
 * Tests the page cleanup stages: binarizing, removing small dark blobs, clearing dark matter along
 * the edges, scaling the brightness of dim paper and flattening uneven light. ShadowedTextPage
 * builds a page whose light falls off from left to right, and the binarize and shadow tests run on
 * it. The other tests paint exact pixels and check the result pixel by pixel, or against OpenCV's
 * connected-component labelling. The last test chains every stage on empty, 1×1, black and white
 * frames and checks that each result keeps the frame's size.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "capture/binarize.h"
#include "capture/image_process.h"

namespace velmora {
namespace {

// A grey page lit from one side (paper 250 on the left falling to 150 on
// the right) with dark text strokes.
cv::Mat ShadowedTextPage(cv::Size size) {
    cv::Mat page(size, CV_8UC1);
    for (int x = 0; x < size.width; ++x) {
        // Integer division sets the fall-off. At x = 400 of 800 the value is 250 - 100*400/800 =
        // 200, and the last column gets 250 - 99 = 151.
        page.col(x).setTo(250 - 100 * x / size.width);
    }
    // The first baseline is at y = 80, so glyphs reach only about 20 pixels above it. The binarize
    // test relies on this when it expects its top 60 rows to be paper only.
    for (int y = 80; y < size.height - 80; y += 40) {
        for (int x = 80; x < size.width - 80; x += 60) {
            // The default line type draws without anti-aliasing, so stroke pixels are exactly 30
            // and `grey < 60` picks out exactly the strokes.
            cv::putText(page, "Ab", {x, y}, cv::FONT_HERSHEY_SIMPLEX, 0.8, cv::Scalar(30), 2);
        }
    }
    return page;
}

TEST(Binarize, OnePageOfZeroAndWhiteWithTextBlackAndPaperWhite) {
    const cv::Mat grey = ShadowedTextPage({800, 600});
    cv::Mat colour;
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    // A grey page and its three-channel copy must both give a one-channel result.
    for (const cv::Mat& page : {grey, colour}) {
        const cv::Mat bw = Binarize(page, 21, 301, 0.4);
        ASSERT_EQ(bw.type(), CV_8UC1);
        ASSERT_EQ(bw.size(), page.size());
        // Every output pixel must be exactly 0 or 255.
        EXPECT_EQ(cv::countNonZero((bw != 0) & (bw != 255)), 0);
        // Paper is white even in the shadowed right half; strokes are black.
        EXPECT_EQ(cv::countNonZero(bw(cv::Rect(0, 0, 800, 60)) == 0), 0);
        const cv::Mat strokes = grey < 60;
        // At least 90% of stroke pixels must come out black, even under the dim right side.
        EXPECT_GT(cv::countNonZero(strokes & (bw == 0)), cv::countNonZero(strokes) * 9 / 10);
    }
    // Empty input gives empty output.
    EXPECT_TRUE(Binarize(cv::Mat(), 21, 301, 0.4).empty());
}

TEST(RemoveSpeckles, BlobsSmallerThanTheLimitTurnWhite) {
    cv::Mat page(60, 60, CV_8UC1, cv::Scalar(255));
    // Four 8-connected pixels (a diagonal run) and a blob of five.
    for (int i = 0; i < 4; ++i) page.at<uchar>(10 + i, 10 + i) = 0;
    // A blob of exactly five pixels matches the limit of 5 and stays, because only smaller blobs
    // go. It also keeps its value 124 rather than being forced to 0.
    for (int i = 0; i < 5; ++i) page.at<uchar>(40, 30 + i) = 124;  // 124 is still dark
    page.at<uchar>(50, 50) = 125;  // 125 is light: never part of a blob
    ASSERT_TRUE(RemoveSpeckles(page, 5));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(page.at<uchar>(10 + i, 10 + i), 255);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(page.at<uchar>(40, 30 + i), 124);
    EXPECT_EQ(page.at<uchar>(50, 50), 125);

    cv::Mat untouched = page.clone();
    // A limit of 0 removes nothing, so the page must match its copy exactly.
    EXPECT_TRUE(RemoveSpeckles(untouched, 0));
    EXPECT_EQ(cv::norm(untouched, page, cv::NORM_INF), 0);
}

TEST(RemoveSpeckles, AgreesWithConnectedComponentsOnARandomPage) {
    cv::Mat page(300, 400, CV_8UC1);
    cv::randu(page, 0, 256);
    // `page < 90` marks about 90/256 of the pixels as 255. Dividing by 255 and multiplying back
    // keeps the mask at 0 or 255, and the inversion below then makes the dark pixels 0 on white.
    page = (page < 90) / 255 * 255;  // about a third dark, many shapes
    cv::bitwise_not(page, page);
    cv::Mat expected = page.clone();
    cv::Mat labels, stats, centroids;
    const int count =
        cv::connectedComponentsWithStats(expected < 125, labels, stats, centroids, 8, CV_32S);
    for (int y = 0; y < page.rows; ++y) {
        for (int x = 0; x < page.cols; ++x) {
            const int label = labels.at<int>(y, x);
            // The strict `< 7` mirrors the rule that a blob the same size as the limit is kept.
            if (label > 0 && label < count && stats.at<int>(label, cv::CC_STAT_AREA) < 7)
                expected.at<uchar>(y, x) = 255;
        }
    }
    ASSERT_TRUE(RemoveSpeckles(page, 7));
    EXPECT_EQ(cv::norm(page, expected, cv::NORM_INF), 0);
    // Enough black must survive that the comparison above is not passed by an all-white page.
    EXPECT_GT(cv::countNonZero(page == 0), 1000);
}

TEST(RemoveSpeckles, ColourPagesAreRefused) {
    cv::Mat colour(20, 20, CV_8UC3, cv::Scalar::all(255));
    colour.at<cv::Vec3b>(5, 5) = {0, 0, 0};
    // A colour page is refused with false and left untouched.
    EXPECT_FALSE(RemoveSpeckles(colour, 5));
    EXPECT_EQ(colour.at<cv::Vec3b>(5, 5), cv::Vec3b(0, 0, 0));
}

TEST(ClearBorderDark, BlackFrameGoesCentreSquareStays) {
    cv::Mat page(1000, 1000, CV_8UC1, cv::Scalar(255));
    // A 20-pixel-thick outline drawn on the image border leaves 10 pixels of black inside the
    // edge. The checks below then expect a 12-pixel band to be white.
    cv::rectangle(page, cv::Rect(0, 0, 1000, 1000), cv::Scalar(0), 20);  // 10 px inside the edge
    cv::rectangle(page, cv::Rect(400, 400, 200, 200), cv::Scalar(0), cv::FILLED);
    ClearBorderDark(page);
    EXPECT_EQ(cv::countNonZero(page(cv::Rect(0, 0, 1000, 12)) != 255), 0);
    EXPECT_EQ(cv::countNonZero(page(cv::Rect(0, 0, 12, 1000)) != 255), 0);
    EXPECT_EQ(cv::countNonZero(page(cv::Rect(400, 400, 200, 200)) == 0), 200 * 200);
}

TEST(ClearBorderDark, OnlyTheBandAlongTheEdgesIsCleared) {
    // A dark bar from the left edge deep into the page: the part within
    // about 50 pixels of the edge goes, the rest stays.
    cv::Mat page(400, 400, CV_8UC1, cv::Scalar(255));
    cv::rectangle(page, cv::Rect(0, 190, 300, 20), cv::Scalar(0), cv::FILLED);
    ClearBorderDark(page);
    // Columns 10 and 45 lie in the cleared edge band. Columns 100 and 299 lie beyond it and keep
    // their black.
    EXPECT_EQ(page.at<uchar>(200, 10), 255);
    EXPECT_EQ(page.at<uchar>(200, 45), 255);
    EXPECT_EQ(page.at<uchar>(200, 100), 0);
    EXPECT_EQ(page.at<uchar>(200, 299), 0);
}

TEST(NormalizeBrightness, BrightPaperStaysDimPaperIsScaled) {
    cv::Mat bright(200, 200, CV_8UC3, cv::Scalar::all(250));
    cv::rectangle(bright, cv::Rect(50, 50, 40, 40), cv::Scalar::all(20), cv::FILLED);
    // Paper at 250 is already above the target of 240, so the page comes back unchanged.
    const cv::Mat same = CImageProcess::NormalizeBrightness(bright, 240);
    EXPECT_EQ(cv::norm(same, bright, cv::NORM_INF), 0);

    // Uniform paper at 200 (deviation 0) is scaled by 240 / 200.
    cv::Mat dim(200, 200, CV_8UC1, cv::Scalar(200));
    cv::rectangle(dim, cv::Rect(50, 50, 50, 50), cv::Scalar(50), cv::FILLED);
    const cv::Mat scaled = CImageProcess::NormalizeBrightness(dim, 240);
    EXPECT_EQ(scaled.type(), CV_8UC1);
    // Scale 240/200 = 1.2: paper 200 becomes 240 and ink 50 becomes 60.
    EXPECT_EQ(scaled.at<uchar>(10, 10), 240);
    EXPECT_EQ(scaled.at<uchar>(75, 75), 60);

    const cv::Mat black(50, 50, CV_8UC3, cv::Scalar::all(0));
    // An all-black frame comes back unchanged.
    EXPECT_EQ(cv::norm(CImageProcess::NormalizeBrightness(black, 240), black, cv::NORM_INF), 0);
}

TEST(RemoveShadow, PaperIsLiftedInkKeptAndChromaOutOfRangeMeansFifty) {
    const cv::Mat grey = ShadowedTextPage({800, 600});
    const cv::Mat flat = CImageProcess::RemoveShadow(grey, 50);
    ASSERT_EQ(flat.type(), CV_8UC1);
    // Paper on both sides of the light fall-off ends up near 245.
    EXPECT_NEAR(flat.at<uchar>(40, 100), 245, 6);
    EXPECT_NEAR(flat.at<uchar>(40, 700), 245, 6);
    const cv::Mat strokes = grey < 60;
    // The average over the stroke pixels must stay dark, under 90.
    EXPECT_LT(cv::mean(flat, strokes)[0], 90);

    cv::Mat colour;
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    cv::rectangle(colour, cv::Rect(300, 300, 100, 100), cv::Scalar(30, 30, 220), cv::FILLED);
    const cv::Mat a = CImageProcess::RemoveShadow(colour, 300);
    const cv::Mat b = CImageProcess::RemoveShadow(colour, 50);
    ASSERT_EQ(a.type(), CV_8UC3);
    // A chroma argument of 300 must act the same as 50.
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0);
    // A strongly coloured patch stays red.
    const cv::Vec3b red = a.at<cv::Vec3b>(350, 350);
    // Channels are in BGR order: red must exceed blue by more than 100.
    EXPECT_GT(red[2], red[0] + 100);
}

TEST(Enhancement, DegenerateFramesPassWithoutHarm) {
    const cv::Mat frames[] = {cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(128)),
                              cv::Mat(1, 1, CV_8UC1, cv::Scalar(0)),
                              cv::Mat(300, 200, CV_8UC3, cv::Scalar::all(0)),
                              cv::Mat(300, 200, CV_8UC3, cv::Scalar::all(255)),
                              cv::Mat(300, 200, CV_8UC1, cv::Scalar(255)),
                              cv::Mat()};
    for (const cv::Mat& frame : frames) {
        cv::Mat bw = Binarize(frame, 21, 301, 0.4);
        EXPECT_EQ(bw.size(), frame.size());
        // Return values are ignored here. Only the sizes are checked, and the stages must run
        // through each frame.
        RemoveSpeckles(bw, 5);
        ClearBorderDark(bw);
        EXPECT_EQ(CImageProcess::NormalizeBrightness(frame, 240).size(), frame.size());
        EXPECT_EQ(CImageProcess::RemoveShadow(frame, 50).size(), frame.size());
    }
    // An all-white page stays white in black-and-white.
    EXPECT_EQ(cv::countNonZero(Binarize(frames[3], 21, 301, 0.4) != 255), 0);
}

}  // namespace
}  // namespace velmora
