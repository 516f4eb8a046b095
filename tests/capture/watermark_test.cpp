#include <gtest/gtest.h>

#include <set>

#include <opencv2/imgproc.hpp>

#include "capture/text_rasterizer.h"
#include "capture/watermark.h"
#include "output/system_settings.h"

namespace velmora {
namespace {

constexpr int32_t kRed = 255;  // 0x00BBGGRR

std::tm Captured() {
    std::tm when{};
    when.tm_year = 2024 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 7;
    when.tm_min = 8;
    when.tm_sec = 9;
    return when;
}

cv::Mat Stamp(cv::Mat page, const std::string& text, int transparency, int position, int size,
              int32_t colour) {
    CWatermark mark;
    EXPECT_TRUE(mark.SetWatermark(text, transparency, position, size, colour));
    mark.DrawWatermark(page);
    return page;
}

int CountPixels(const cv::Mat& page, const cv::Vec3b& value) {
    cv::Mat hit;
    cv::inRange(page, value, value, hit);
    return cv::countNonZero(hit);
}

TEST(BuildWatermarkText, TimeNameBothOrNothing) {
    struct Case {
        bool date, custom;
        const char* expected;
    };
    const Case cases[] = {{true, false, "2024/03/05-07:08:09"},
                          {false, true, "ABC"},
                          {true, true, "2024/03/05-07:08:09 ABC"},
                          {false, false, ""}};
    for (const Case& c : cases) {
        SystemSettings settings;
        settings.dateMark = c.date;
        settings.customMark = c.custom;
        settings.watermarkName = "ABC";
        EXPECT_EQ(BuildWatermarkText(settings, Captured()), c.expected);
    }
}

TEST(SetWatermark, RejectsOutOfRangeParametersAndClearsTheText) {
    struct Case {
        int transparency, position, size;
        bool accepted;
    };
    const Case cases[] = {{50, 4, 20, true},  {0, 0, 1, true},     {100, 3, 20, true},
                          {-1, 4, 20, false}, {101, 4, 20, false}, {50, -1, 20, false},
                          {50, 5, 20, false}, {50, 4, 0, false}};
    for (const Case& c : cases) {
        CWatermark mark;
        ASSERT_TRUE(mark.SetWatermark("old", 50, 4, 20, kRed));
        EXPECT_EQ(mark.SetWatermark("new", c.transparency, c.position, c.size, kRed), c.accepted);
        EXPECT_EQ(mark.Text(), c.accepted ? "new" : "");
    }
}

TEST(DrawWatermark, BlendsTextIntoTheColourPage) {
    const cv::Mat white(200, 600, CV_8UC3, cv::Scalar::all(255));
    // Half transparent red on white: blue 127, green 127, red 255.
    const cv::Mat half = Stamp(white.clone(), "Velmora 2024", 50, 4, 60, kRed);
    EXPECT_GT(CountPixels(half, {127, 127, 255}), 50);
    EXPECT_EQ(CountPixels(half, {0, 0, 255}), 0);
    // Opaque: the text colour exactly.
    EXPECT_GT(CountPixels(Stamp(white.clone(), "Velmora 2024", 0, 4, 60, kRed), {0, 0, 255}), 50);
    // Invisible and key-grey text leave the page as it was.
    EXPECT_EQ(cv::norm(Stamp(white.clone(), "Velmora 2024", 100, 4, 60, kRed), white, cv::NORM_INF),
              0);
    EXPECT_EQ(
        cv::norm(Stamp(white.clone(), "Velmora 2024", 0, 4, 60, 0xA8A8A8), white, cv::NORM_INF), 0);
    // Anti-aliased edges are blended too: more than two distinct colours.
    cv::Mat changed;
    cv::inRange(half, cv::Scalar::all(255), cv::Scalar::all(255), changed);
    std::set<int> shades;
    for (int y = 0; y < half.rows; ++y) {
        for (int x = 0; x < half.cols; ++x) {
            if (!changed.at<uchar>(y, x)) shades.insert(half.at<cv::Vec3b>(y, x)[0]);
        }
    }
    EXPECT_GT(shades.size(), 5u);
}

TEST(DrawWatermark, GreyPageStaysOneChannelAndRedWeighsAsBlue) {
    const cv::Mat grey(200, 600, CV_8UC1, cv::Scalar(255));
    const cv::Mat stamped = Stamp(grey.clone(), "Velmora", 0, 0, 60, kRed);
    ASSERT_EQ(stamped.type(), CV_8UC1);
    EXPECT_GT(cv::countNonZero(stamped == 29), 50);
    EXPECT_EQ(cv::countNonZero(stamped < 29), 0);
}

TEST(DrawWatermark, PlacesTheTextByPosition) {
    const std::string text = "Placed text";
    const int size = 40;
    const cv::Size extent = CTextRasterizer("Arial", size).Render(text).size();
    ASSERT_GT(extent.width, 0);
    const cv::Size page(1000, 500);
    const int w = extent.width, h = extent.height;
    const cv::Point origins[5] = {{0, 0},
                                  {page.width - w, 0},
                                  {0, page.height - h},
                                  {page.width - w, page.height - h},
                                  {(page.width - w) / 2, (page.height - h) / 2}};
    for (int position = 0; position < 5; ++position) {
        const cv::Mat stamped =
            Stamp(cv::Mat(page, CV_8UC3, cv::Scalar::all(255)), text, 0, position, size, kRed);
        cv::Mat marked;
        cv::inRange(stamped, cv::Scalar::all(255), cv::Scalar::all(255), marked);
        cv::bitwise_not(marked, marked);
        const cv::Rect box = cv::boundingRect(marked);
        ASSERT_FALSE(box.empty()) << position;
        const cv::Rect allowed(origins[position], extent);
        EXPECT_EQ(box & allowed, box) << position;
        EXPECT_GT(box.width, w * 3 / 4) << position;
    }
}

// The ink of a stamp on a white page.
cv::Rect InkBox(const cv::Mat& stamped) {
    cv::Mat white;
    cv::inRange(stamped, cv::Scalar::all(255), cv::Scalar::all(255), white);
    cv::bitwise_not(white, white);
    return cv::boundingRect(white);
}

// A stamp too large for its page is drawn smaller, whole: centred, its ink
// keeps clear of both side edges (cut text would run into them) and still
// spans most of the page's width. Where it fits, the asked size stays.
TEST(DrawWatermark, TextTooLargeForThePageIsScaledDownToFitWhole) {
    struct Case {
        cv::Size page;
        std::string text;
        int size;
    };
    const Case cases[] = {
        {{1240, 1754}, "2024/02/13-22:41:07", 256},  // the date stamp on a deskewed page
        {{80, 50}, "WIDE TEXT", 300},
        {{400, 300}, "W", 100000},
    };
    for (const Case& c : cases) {
        const cv::Mat stamped =
            Stamp(cv::Mat(c.page, CV_8UC3, cv::Scalar::all(255)), c.text, 0, 4, c.size, kRed);
        ASSERT_EQ(stamped.size(), c.page);
        const cv::Rect ink = InkBox(stamped);
        ASSERT_FALSE(ink.empty()) << c.text;
        EXPECT_GT(ink.x, 0) << c.text;
        EXPECT_LT(ink.x + ink.width, c.page.width) << c.text;
        EXPECT_GT(ink.width, c.page.width / 2) << c.text;
    }
    // Where the text fits, it is drawn at the size asked for.
    const cv::Size big(3000, 2000);
    const cv::Rect fits = InkBox(
        Stamp(cv::Mat(big, CV_8UC3, cv::Scalar::all(255)), "2024/02/13-22:41:07", 0, 4, 256, kRed));
    const cv::Size full = CTextRasterizer("Arial", 256).Render("2024/02/13-22:41:07").size();
    EXPECT_NEAR(fits.width, full.width, full.width / 10);
    // A line of thousands of characters costs no more than the page it lands on.
    const std::string longLine(2000, 'W');
    cv::Mat grey(300, 400, CV_8UC1, cv::Scalar(255));
    Stamp(grey, longLine, 0, 4, 1000, kRed);
    EXPECT_EQ(grey.size(), cv::Size(400, 300));
    cv::Mat tiny(1, 1, CV_8UC1, cv::Scalar(255));
    Stamp(tiny, "x", 0, 4, 20, kRed);
    EXPECT_EQ(tiny.size(), cv::Size(1, 1));
}

TEST(TextRasterizer, ArialResolvesToAMetricTwinAndChineseFallsBackToACjkFace) {
    const CTextRasterizer font("Arial", 48);
    ASSERT_TRUE(font.IsValid());
    if (font.PrimaryFaceFile().find("Liberation") == std::string::npos) {
        GTEST_SKIP() << "fonts-liberation is not installed: " << font.PrimaryFaceFile();
    }
    // Liberation Sans advances match Arial's: A r i a l = 1366 + 682 + 455 +
    // 1139 + 455 units of 2048 per em, and a 48 px cell (ascent + descent
    // 2288 units) makes the em 42.97 px: 86 px in all.
    const cv::Mat latin = font.Render("Arial");
    EXPECT_NEAR(latin.cols, 86, 2);
    EXPECT_EQ(latin.rows, 48);
    // Chinese characters come from a CJK face: real, different glyphs, not
    // identical missing-glyph boxes.
    const cv::Mat zhong = font.Render("中"), wen = font.Render("文");
    ASSERT_FALSE(zhong.empty());
    ASSERT_EQ(zhong.size(), wen.size());
    EXPECT_GT(cv::countNonZero(zhong), 100);
    EXPECT_GT(cv::norm(zhong, wen, cv::NORM_L1), 255.0 * 100);
}

}  // namespace
}  // namespace velmora
