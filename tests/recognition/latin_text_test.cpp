#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "recognition/char_language_model.h"
#include "recognition/doc_ocr.h"
#include "recognition/doc_ocr_steps.h"
#include "recognition/latin_text.h"

namespace velmora {
namespace {

const std::string kHan = "\xC2\xEB";           // 码
const std::string kFullColon = "\xA3\xBA";     // ：
const std::string kFullComma = "\xA3\xAC";     // ，
const std::string kFullWidthA = "\xA3\xC1";    // Ａ
const std::string kFullWidthOne = "\xA3\xB1";  // １

// A glyph of a line whose baseline is row 30 and whose characters are 24
// pixels: capitals and digits 20 high, x-height letters 14.
struct Glyph {
    std::string label;
    int x, width, top, bottom;
};

std::vector<OcrCharacter> Line(const std::vector<Glyph>& glyphs) {
    std::vector<OcrCharacter> line;
    for (const Glyph& g : glyphs) {
        line.push_back({g.label, cv::Rect(g.x, g.top, g.width, g.bottom - g.top), 0.1});
    }
    return line;
}

std::string Settled(std::vector<OcrCharacter> line) {
    constexpr int size = 24;
    SettleLatinCase(line, size);
    SettleMarkWidths(line, size);
    MarkWordSpaces(line, size);
    SettleDigitsAmongDigits(line);
    std::string text;
    for (const OcrCharacter& c : line) {
        text += (c.spaceBefore ? " " : "") + c.label;
    }
    return text;
}

TEST(LatinText, SettlesWhatNormalizationCannotSee) {
    struct Case {
        const char* what;
        std::vector<Glyph> glyphs;
        std::string text;
    };
    const Case cases[] = {
        {"case by height; digits among digits; spaces by the gap",
         {{"B", 0, 10, 10, 30},
          {"O", 12, 10, 16, 30},  // x-height: o
          {"x", 24, 10, 16, 30},
          {"s", 36, 10, 10, 30},  // cap height: S
          {"2", 56, 10, 10, 30},  // a word gap of 10 columns
          {"l", 68, 4, 10, 30},
          {"O", 74, 10, 10, 30}},
         "BoxS 210"},
        {"q among digits is a nine",
         {{"2", 0, 10, 10, 30}, {"q", 12, 10, 16, 35}, {"5", 24, 10, 10, 30}},
         "295"},
        {"a letter keeps l and O as they read",
         {{"B", 0, 10, 10, 30}, {"l", 12, 4, 10, 30}, {"O", 18, 10, 10, 30}, {"2", 30, 10, 10, 30}},
         "BlO2"},
        {"p descends, P stands on the baseline; a high comma is an apostrophe",
         {{"B", 0, 10, 10, 30},
          {"D", 12, 10, 10, 30},
          {"P", 24, 10, 16, 35},
          {"p", 36, 10, 10, 30},
          {",", 48, 3, 10, 15},
          {"'", 53, 3, 27, 33}},
         "BDpP',"},
        {"a bar halfway up to the x-height is a hyphen, one on the baseline an underscore",
         {{"B", 0, 10, 10, 30}, {"D", 12, 10, 10, 30}, {"_", 24, 8, 22, 24}, {"-", 34, 8, 29, 31}},
         "BD-_"},
        {"a mark in a full-width cell is the Chinese one, with no word space around it",
         {{kHan, 0, 22, 8, 31},
          {":", 26, 4, 16, 30},  // 14 columns of blank after it
          {"I", 44, 4, 10, 30},
          {"N", 50, 12, 10, 30},
          {",", 64, 3, 27, 33},  // followed by a word space only
          {"D", 75, 10, 10, 30},
          {",", 87, 3, 27, 33},  // half a character of blank after it
          {kHan, 103, 22, 8, 31}},
         kHan + kFullColon + "IN, D" + kFullComma + kHan},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Settled(Line(c.glyphs)), c.text) << c.what;
    }
}

TEST(LatinText, TallReadingsOfShortCutsAreDoubtedOnceTheLineIsKnown) {
    // The line's first reading knows its capitals, digits and x-height
    // letters; the stems of an n cut apart read as l and 1.
    const std::vector<OcrCharacter> first = Line({{"B", 0, 10, 10, 30},
                                                  {"H", 12, 10, 10, 30},
                                                  {"2", 24, 10, 10, 30},
                                                  {"a", 36, 10, 16, 30},
                                                  {"e", 48, 10, 16, 30},
                                                  {"m", 60, 14, 16, 30},
                                                  {"l", 76, 3, 16, 30},
                                                  {"1", 81, 3, 16, 30}});
    std::vector<CutRecord> records(3);
    records[0].rect = cv::Rect(76, 16, 3, 14);  // as high as an x
    records[0].nodes = {{"l", 0.9, -1}, {kHan, 0.5, -1}};
    records[1].rect = cv::Rect(76, 16, 8, 14);
    records[1].nodes = {{"n", 0.85, -1}};
    records[2].rect = cv::Rect(0, 10, 3, 20);  // as high as a capital
    records[2].nodes = {{"l", 0.9, -1}};
    EXPECT_TRUE(DoubtShortTallReadings(first, 24, records));
    EXPECT_NEAR(records[0].nodes[0].score, 0.6, 1e-9);
    EXPECT_DOUBLE_EQ(records[0].nodes[1].score, 0.5);  // Chinese readings are not judged
    EXPECT_DOUBLE_EQ(records[1].nodes[0].score, 0.85);
    EXPECT_DOUBLE_EQ(records[2].nodes[0].score, 0.9);
    // Too few Latin letters to know the line: nothing changes.
    std::vector<OcrCharacter> few(first.begin() + 5, first.end());
    EXPECT_FALSE(DoubtShortTallReadings(few, 24, records));
}

TEST(LatinText, LatinReadingsKeepToTheirPlaceInTheLine) {
    struct Case {
        MarkPlace place;
        std::string kept;
    };
    const Case cases[] = {
        {MarkPlace::FullSize, "a-:"},
        {MarkPlace::Bottom, ".,-:"},
        {MarkPlace::Top, "'-"},
        {MarkPlace::Middle, ".,-:"},
    };
    for (const Case& c : cases) {
        std::vector<OcrCandidate> candidates;
        for (const char* label : {"a", ".", ",", "'", "-", ":"}) {
            candidates.push_back({label, 0.1});
        }
        candidates.push_back({kHan, 0.2});
        KeepLatinFor(c.place, candidates);
        std::string kept;
        for (const OcrCandidate& k : candidates) {
            if (k.label != kHan) {
                kept += k.label;
            }
        }
        EXPECT_EQ(kept, c.kept) << static_cast<int>(c.place);
        EXPECT_EQ(candidates.back().label, kHan);  // Chinese readings are left to their own rules
    }
    // A bar as wide as a Chinese character is no hyphen (it is 一).
    std::vector<OcrCandidate> bars = {{"-", 0.05}, {"_", 0.06}, {kHan, 0.2}};
    KeepLatinFor(MarkPlace::FullSize, bars, 1.0);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars.front().label, kHan);
    bars = {{"-", 0.05}};
    KeepLatinFor(MarkPlace::Bottom, bars, 0.4);
    EXPECT_EQ(bars.size(), 1u);
    EXPECT_TRUE(IsFullWidthAsciiForm(kFullWidthA));
    EXPECT_TRUE(IsFullWidthAsciiForm(kFullWidthOne));
    EXPECT_TRUE(IsFullWidthAsciiForm("\xA3\xC0" /* ＠ */));
    EXPECT_FALSE(IsFullWidthAsciiForm(kFullColon));
    EXPECT_FALSE(IsFullWidthAsciiForm(kFullComma));
    EXPECT_FALSE(IsHalfWidth(" "));
    EXPECT_TRUE(IsHalfWidth("~"));
}

TEST(LatinText, StopAndCommaByTheirInk) {
    struct Case {
        cv::Size ink;
        const char* read;
        const char* text;
    };
    const Case cases[] = {
        {{3, 3}, ",", "."},  // a round dot
        {{3, 6}, ".", ","},  // a dot with its tail
        {{3, 4}, ",", ","},  // in between: as read
        {{3, 6}, "a", "a"},  // read as anything else: left alone
    };
    for (const Case& c : cases) {
        cv::Mat cut = cv::Mat::zeros(10, 6, CV_8UC1);
        cut(cv::Rect(cv::Point(1, 2), c.ink)) = 255;
        std::vector<OcrCandidate> candidates = {{c.read, 0.1}, {".", 0.2}, {",", 0.25}};
        TellLatinStopFromComma(cut, candidates);
        EXPECT_EQ(candidates.front().label, c.text) << c.ink;
        EXPECT_DOUBLE_EQ(candidates.front().distance, 0.1);
    }
}

TEST(LatinText, LanguageModelKeepsLatinRunsTogether) {
    CharLanguageModel model;
    model.Set({{kHan, 0.01f, 0.01f, 0.5f}}, {});
    // Inside a Latin run a letter is likelier than an average character,
    // at the start of one after Chinese text much less so; a Chinese
    // comma right after Latin text is no likelier than an average character.
    EXPECT_GT(model.LogProb("a", "b"), model.LogProb(kHan, "b") + 3);
    EXPECT_LT(model.LogProb("1", kFullComma), model.LogProb(kHan, kFullComma) - 3);
}

// Reads a cut `width` columns wide as `near`, close to its class, and any
// other cut as `far`, past the reject distance.
class FixedClassifier : public COCRInterface {
public:
    FixedClassifier(int width, std::string near, std::string far)
        : m_width(width), m_near(std::move(near)), m_far(std::move(far)) {}
    bool Load(const std::string&) override { return true; }
    void Unload() override {}
    bool Recognize(const uint8_t*, int width, int, int, std::vector<OcrCandidate>& out) override {
        out = {width == m_width ? OcrCandidate{m_near, 0.05} : OcrCandidate{m_far, 0.5}};
        return true;
    }

private:
    int m_width;
    std::string m_near, m_far;
};

TEST(DocOcrLatin, HalfWidthLettersBesideChineseAreReadAsAsciiWithTheirSpaces) {
    // Two Chinese characters (20 x 20), then two words of two narrow
    // letters (8 x 14 on the same baseline), 2 columns apart inside a word
    // and 8 between words and after the Chinese.
    cv::Mat mask = cv::Mat::zeros(30, 130, CV_8UC1);
    mask(cv::Rect(2, 5, 20, 20)) = 255;
    mask(cv::Rect(26, 5, 20, 20)) = 255;
    for (int x : {54, 64, 80, 90}) {
        mask(cv::Rect(x, 11, 8, 14)) = 255;
    }
    for (bool latin : {false, true}) {
        CDocOCR ocr;
        ocr.SetClassifier(std::make_unique<FixedClassifier>(20, kHan, "PP"));
        if (latin) {
            ocr.SetLatinClassifier(std::make_unique<FixedClassifier>(8, "x", "I"));
        }
        const std::string text = RecognizeRegion(ocr, mask, mask);
        // Without the Latin template the letters are parts of nothing.
        EXPECT_EQ(text, latin ? kHan + kHan + " xx xx" : kHan + kHan) << latin;
    }
}

}  // namespace
}  // namespace velmora
