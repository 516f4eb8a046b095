// Checks against the trained template of the build tree; every test skips
// when the template was not built (VELMORA_BUILD_TEMPLATE=OFF).

#include <gtest/gtest.h>

#include <filesystem>

#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

#include "recognition/doc_ocr.h"
#include "recognition/latin_text.h"
#include "recognition/ocr_text.h"
#include "recognition/text_orientation_detector.h"

namespace velmora {
namespace {

const std::filesystem::path kTemplate =
    std::filesystem::path(VELMORA_BINARY_DIR) / "share" / "velmora" / kOcrTemplateName;
const char* const kFont = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";

// Edit distance over Unicode characters, whitespace ignored, divided by the
// truth's length.
double CharacterErrorRate(const std::string& truthUtf8, const std::string& textUtf8) {
    auto chars = [](const std::string& s) {
        std::vector<std::string> out;
        for (size_t i = 0; i < s.size();) {
            const unsigned char c = s[i];
            const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
            const std::string ch = s.substr(i, n);
            if (ch != " " && ch != "\n" && ch != "\r" && ch != "\t") out.push_back(ch);
            i += n;
        }
        return out;
    };
    const auto a = chars(truthUtf8), b = chars(textUtf8);
    std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            cur[j] = std::min(
                {prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        }
        std::swap(prev, cur);
    }
    return a.empty() ? 0.0 : static_cast<double>(prev[b.size()]) / a.size();
}

class OcrTemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kTemplate)) {
            GTEST_SKIP() << "no trained template at " << kTemplate
                         << " (VELMORA_BUILD_TEMPLATE=OFF)";
        }
        if (!std::filesystem::exists(kFont)) {
            GTEST_SKIP() << "font " << kFont << " missing (fonts-noto-cjk)";
        }
        m_fonts = cv::freetype::createFreeType2();
        m_fonts->loadFontData(kFont, 2);  // the Simplified Chinese face of the collection
    }
    // Grey paper with the lines printed at `height` pixels.
    cv::Mat Print(const std::vector<std::string>& lines, int height) {
        cv::Mat page(static_cast<int>(lines.size()) * height * 2 + 2 * height, 16 * height, CV_8UC3,
                     cv::Scalar(215, 220, 225));
        for (size_t i = 0; i < lines.size(); ++i) {
            m_fonts->putText(page, lines[i], {height, static_cast<int>(i + 1) * height * 2}, height,
                             cv::Scalar(40, 40, 40), -1, cv::LINE_AA, true);
        }
        cv::GaussianBlur(page, page, cv::Size(), 0.7);
        return page;
    }
    cv::Ptr<cv::freetype::FreeType2> m_fonts;
};

TEST_F(OcrTemplateTest, ReadsPrintedLinesInOrder) {
    const std::vector<std::string> lines = {"我们的国家和人民都在发展", "请保持礼貌并接受这一事实"};
    CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(kTemplate.string()));
    std::string gbk;
    ASSERT_TRUE(ocr.Recognize(Print(lines, 32), gbk, nullptr, false));
    const std::string text = OcrTextToUtf8(gbk).value_or("");
    const double cer = CharacterErrorRate(lines[0] + "\n" + lines[1], text);
    EXPECT_LT(cer, 0.15) << text;
    // Reading order: the first line's text comes before the second's.
    EXPECT_NE(text.find('\n'), std::string::npos) << text;
}

TEST_F(OcrTemplateTest, CommasAndFullStopsKeepTheirPlace) {
    // Blown up to full size a comma is a closing quote and a full stop a
    // letter o; the mark's size and height in the line decide.
    const std::vector<std::string> lines = {"我们来了，他们走了。", "“你好”，她说。"};
    CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(kTemplate.string()));
    std::string gbk;
    ASSERT_TRUE(ocr.Recognize(Print(lines, 32), gbk, nullptr, false));
    const std::string text = OcrTextToUtf8(gbk).value_or("");
    EXPECT_NE(text.find("了，他"), std::string::npos) << text;
    EXPECT_NE(text.find("走了。"), std::string::npos) << text;
    EXPECT_NE(text.find("说。"), std::string::npos) << text;
    EXPECT_EQ(text.find("ｏ"), std::string::npos) << text;
}

TEST_F(OcrTemplateTest, LatinTextOfAFormComesOutAsAscii) {
    if (!std::filesystem::exists(kTemplate.parent_path() / kLatinTemplateName)) {
        GTEST_SKIP() << "no Latin template beside " << kTemplate;
    }
    const std::vector<std::string> lines = {"开票日期：2026-03-15", "Email: li.na@example.cn"};
    CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(kTemplate.string()));
    std::string gbk;
    ASSERT_TRUE(ocr.Recognize(Print(lines, 32), gbk, nullptr, false));
    const std::string text = OcrTextToUtf8(gbk).value_or("");
    // Half-width letters, digits and marks, the word space kept, the
    // Chinese colon in its full-width cell.
    EXPECT_NE(text.find("Email: li.na@example.cn"), std::string::npos) << text;
    EXPECT_NE(text.find("日期：2026"), std::string::npos) << text;
    EXPECT_EQ(text.find("２"), std::string::npos) << text;
}

TEST_F(OcrTemplateTest, OrientationOfTurnedPages) {
    // Characters that are one connected blob and look different when turned.
    const std::vector<std::string> lines = {"马已电也巴与弓", "弓与巴也电已马", "电马已巴也与弓"};
    const cv::Mat upright = Print(lines, 48);
    CTextOrientationDetector detector;
    ASSERT_TRUE(detector.Initialize(kTemplate.string()));
    struct Case {
        int turn;  // cv::rotate code, or -1 for none
        int angle;
    };
    // A page turned clockwise reads upright after turning it back by 90°
    // counter-clockwise: the detector answers 90.
    const Case cases[] = {{-1, 0},
                          {cv::ROTATE_90_CLOCKWISE, 90},
                          {cv::ROTATE_180, 180},
                          {cv::ROTATE_90_COUNTERCLOCKWISE, 270}};
    for (const Case& c : cases) {
        cv::Mat page;
        if (c.turn >= 0) {
            cv::rotate(upright, page, c.turn);
        } else {
            page = upright;
        }
        int angle = -1;
        ASSERT_TRUE(detector.DetectOrientation(page, angle, false)) << c.angle;
        EXPECT_EQ(angle, c.angle);
    }
    // A page without blobs of 22 × 22 pixels decides nothing.
    int angle = -1;
    EXPECT_FALSE(detector.DetectOrientation(cv::Mat(200, 200, CV_8UC3, cv::Scalar(230, 230, 230)),
                                            angle, false));
    EXPECT_EQ(angle, 0);
}

}  // namespace
}  // namespace velmora
