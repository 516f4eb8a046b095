#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "recognition/classifier_loader.h"
#include "recognition/doc_ocr.h"
#include "recognition/doc_ocr_steps.h"
#include "recognition/lattice_decoder.h"
#include "recognition/ocr_binarize.h"
#include "support/temp_dir.h"
#include "template_builder.h"

namespace velmora {
namespace {

CutRecord Cut(int first, int last, std::vector<std::pair<std::string, double>> nodes) {
    CutRecord r;
    r.rect = cv::Rect(first, 0, last - first + 1, 10);
    for (const auto& [text, score] : nodes) {
        r.nodes.push_back({text, score, -1});
    }
    return r;
}

TEST(DecodeLattice, PrefersTheBetterReadingOverMorePieces) {
    // Two half cuts that read fairly well, and the whole that reads better.
    std::vector<CutRecord> records = {Cut(0, 9, {{"AA", 0.8}}), Cut(10, 19, {{"BB", 0.8}}),
                                      Cut(0, 19, {{"WW", 0.9}}),
                                      Cut(21, 30, {{"CC", 0.85}, {"DD", 0.5}})};
    EXPECT_EQ(DecodeLattice(records), "WWCC");
    // A better pair of halves wins.
    records[0].nodes[0].score = 0.95;
    records[1].nodes[0].score = 0.95;
    EXPECT_EQ(DecodeLattice(records), "AABBCC");
    // Cuts without any reading take no part; nothing readable gives "".
    records.push_back(Cut(32, 40, {}));
    EXPECT_EQ(DecodeLattice(records), "AABBCC");
    EXPECT_EQ(DecodeLattice({Cut(0, 5, {})}), "");
    EXPECT_EQ(DecodeLattice({}), "");
}

TEST(DecodeLattice, ARejectedCutAcrossTwoCharactersCountsAsTwo) {
    // One cut across BB and CC that reads nothing, beside the two read
    // fairly well. Counted as one node the rejection would win and drop
    // both characters.
    const std::vector<CutRecord> records = {
        Cut(0, 9, {{"AA", 0.9}}), Cut(10, 29, {{" ", 0.68}}), Cut(10, 19, {{"BB", 0.79}}),
        Cut(20, 29, {{"CC", 0.70}}), Cut(30, 39, {{"DD", 0.9}})};
    EXPECT_EQ(DecodeLattice(records, 0), "AA DD");
    EXPECT_EQ(DecodeLattice(records, 10), "AABBCCDD");
}

TEST(DocOcrAssemble, JoinsRegionsInReadingOrder) {
    const std::vector<RegionText> regions = {
        {"CC", {10, 60, 100, 20}, {}},   // second line
        {"BB", {200, 10, 100, 20}, {}},  // first line, right
        {"AA", {10, 12, 100, 20}, {}},   // first line, left
    };
    EXPECT_EQ(AssembleText(regions), "AA      BB\r\nCC");
    EXPECT_EQ(AssembleText({}), "");
}

TEST(DocOcrCuts, SplitsTouchingCharactersAtTheWeakestColumn) {
    // Two 12-pixel blocks joined by a 2-row bridge: one piece of 30 columns,
    // wider than the limit, split where the bridge is.
    cv::Mat mask = cv::Mat::zeros(20, 40, CV_8UC1);
    mask(cv::Rect(2, 2, 12, 16)).setTo(255);
    mask(cv::Rect(14, 9, 6, 2)).setTo(255);
    mask(cv::Rect(20, 2, 12, 16)).setTo(255);
    const auto unsplit = CutPieces(mask, 100);
    ASSERT_EQ(unsplit.size(), 1u);
    const auto pieces = CutPieces(mask, 20);
    ASSERT_EQ(pieces.size(), 2u);
    for (const auto& [first, last] : pieces) {
        EXPECT_LT(last - first + 1, 20);
    }
    EXPECT_EQ(pieces[0].first, 2);
    EXPECT_GE(pieces[1].second, 30);
}

TEST(DocOcrRegions, SmallMarksGiveNoRegionAndRegionsStayOnThePage) {
    cv::Mat page(200, 300, CV_8UC1, cv::Scalar(255));
    cv::rectangle(page, {150, 100, 10, 10}, cv::Scalar(0), 2);  // a small mark
    auto regions = FindTextRegions(page, page);
    EXPECT_TRUE(regions.empty());
    // Text touching the top-left corner: the widened rectangle is clipped.
    cv::putText(page, "HELLO", {0, 28}, cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(0), 3);
    regions = FindTextRegions(page, page);
    ASSERT_FALSE(regions.empty());
    for (const TextRegion& r : regions) {
        EXPECT_EQ(r.rect & cv::Rect(0, 0, page.cols, page.rows), r.rect);
        EXPECT_EQ(r.mask.size(), r.rect.size());
    }
}

// Three lines of 16-pixel "characters" (two strokes each) inside a ruled
// frame: the outer contours alone saw the frame and made one region
// of the whole block; the lines are three regions, and the frame is in none.
TEST(DocOcrRegions, LinesInsideARuledFrameAreRegionsOfTheirOwn) {
    cv::Mat page(220, 400, CV_8UC1, cv::Scalar(255));
    cv::rectangle(page, cv::Rect(10, 10, 380, 200), cv::Scalar(0), 2);
    for (int line = 0; line < 3; ++line) {
        for (int k = 0; k < 12; ++k) {
            const int x = 40 + 26 * k, y = 40 + 50 * line;
            page(cv::Rect(x, y, 16, 3)).setTo(0);
            page(cv::Rect(x + 6, y, 3, 16)).setTo(0);
        }
    }
    const auto regions = FindTextRegions(page, page);
    ASSERT_EQ(regions.size(), 3u);
    for (const TextRegion& r : regions) {
        EXPECT_LT(r.rect.height, 25);
        EXPECT_GT(r.rect.x, 12);
        EXPECT_LT(r.rect.x + r.rect.width, 388);
    }
}

TEST(DocOcrRegions, BlocksTallerThanLinesAreNoText) {
    std::vector<TextRegion> regions;
    for (int i = 0; i < 5; ++i) {
        regions.push_back({cv::Mat(), cv::Rect(0, 30 * i, 300, 20)});
    }
    regions.push_back({cv::Mat(), cv::Rect(0, 200, 300, 61)});  // a photo's texture
    regions.push_back({cv::Mat(), cv::Rect(0, 300, 300, 40)});  // a heading
    DropBlocksTallerThanLines(regions);
    EXPECT_EQ(regions.size(), 6u);
    for (const TextRegion& r : regions) {
        EXPECT_LE(r.rect.height, 40);
    }
    // Too few regions to tell a line height: all stay.
    std::vector<TextRegion> few = {{cv::Mat(), cv::Rect(0, 0, 300, 20)},
                                   {cv::Mat(), cv::Rect(0, 40, 300, 200)}};
    DropBlocksTallerThanLines(few);
    EXPECT_EQ(few.size(), 2u);
}

TEST(DocOcrRegions, RegionsReadFarFromTheirClassesAreNoText) {
    auto region = [](std::initializer_list<double> distances) {
        RegionText r;
        for (double d : distances) {
            r.characters.push_back({"\xb0\xa1", cv::Rect(), d});
        }
        r.text = std::to_string(r.characters.size());
        return r;
    };
    std::vector<RegionText> regions = {
        region({0.10, 0.12, 0.30}),  // print with one doubtful character
        region({0.28, 0.25, 0.31}),  // a photo's texture
        region({}),                  // nothing read: nothing to judge
        region({0.26}),              // exactly at the limit
        region({0.259}),
    };
    DropRegionsReadFar(regions, 0.26);
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].characters.size(), 3u);
    EXPECT_TRUE(regions[1].characters.empty());
    EXPECT_DOUBLE_EQ(regions[2].characters[0].distance, 0.259);
}

TEST(DocOcrStrokeFilter, BringsOutThinStrokesOnAnyBackground) {
    // A 3-pixel bright line on a dark and on a mid-grey half; a 12-pixel
    // wide band is no stroke.
    cv::Mat p(40, 60, CV_8UC1, cv::Scalar(20));
    p(cv::Rect(30, 0, 30, 40)).setTo(120);
    p(cv::Rect(0, 10, 60, 3)).setTo(200);
    p(cv::Rect(10, 20, 12, 12)).setTo(200);
    const cv::Mat s = StrokeFilter(p, 5);
    EXPECT_GT(s.at<uint8_t>(11, 15), 150);
    EXPECT_GT(s.at<uint8_t>(11, 45), 60);
    EXPECT_EQ(s.at<uint8_t>(26, 16), 0);  // middle of the wide band
    EXPECT_EQ(s.at<uint8_t>(0, 0), 0);    // border
    EXPECT_EQ(s.at<uint8_t>(30, 5), 0);   // flat background
}

TEST(DocOcrStrokeFilter, FineMaskKeepsTheBlurredStrokesOfSmallCharacters) {
    // A 20-pixel box character (目-like: 2-pixel strokes, 4 to 5 pixels
    // apart) in grey ink, blurred as a document camera's picture is.
    cv::Mat sharp(40, 40, CV_8UC1, cv::Scalar(0));
    cv::rectangle(sharp, cv::Rect(10, 10, 16, 20), cv::Scalar(255), 2);
    for (int y : {16, 22}) {
        cv::line(sharp, {10, y}, {25, y}, cv::Scalar(255), 2);
    }
    cv::Mat grey;
    sharp.convertTo(grey, CV_8U, -110.0 / 255, 210);  // ink 100 on paper 210
    cv::GaussianBlur(grey, grey, cv::Size(), 1.1);
    const cv::Mat ink = FineBinary(grey, kFineThresholdConstant) == 0;
    const double strokes = cv::countNonZero(sharp);
    EXPECT_GT(cv::countNonZero(ink & sharp) / strokes, 0.8);
    // The strokes hold together: a few pieces where they cross, not the
    // dozen fragments a threshold of 25 leaves of them (a third of the ink).
    cv::Mat labels;
    EXPECT_LE(cv::connectedComponents(ink & sharp, labels) - 1, 3);
}

TEST(DocOcrSmallPrint, FineMaskFillsStrokesTheBlurHasRunTogether) {
    // Part of a dense 14-pixel character as a camera sees it: three
    // horizontal strokes a pixel apart, blurred into one dark band wider
    // than the stroke filter's window, which finds only the band's edges.
    cv::Mat sharp(40, 40, CV_8UC1, cv::Scalar(0));
    for (int y : {16, 16 + 2, 16 + 4}) {
        cv::line(sharp, {8, y}, {31, y}, cv::Scalar(255), 1);
    }
    cv::Mat grey;
    sharp.convertTo(grey, CV_8U, -150.0 / 255, 215);
    cv::GaussianBlur(grey, grey, cv::Size(), 1.0);
    const cv::Rect band(12, 16, 16, 5);  // the strokes and the gaps between them
    const double bandCount = band.area();
    const cv::Mat strokeInk = FineBinary(grey, kFineThresholdConstant) == 0;
    const cv::Mat smallInk = SmallPrintFineBinary(grey, kFineThresholdConstant) == 0;
    EXPECT_LT(cv::countNonZero(strokeInk(band)) / bandCount, 0.5);
    EXPECT_GT(cv::countNonZero(smallInk(band)) / bandCount, 0.95);
    // Everything the stroke mask finds stays, and the plain paper is no ink.
    EXPECT_EQ(cv::countNonZero(strokeInk & ~smallInk), 0);
    EXPECT_EQ(cv::countNonZero(smallInk(cv::Rect(0, 0, 40, 6))), 0);
}

TEST(DocOcrSmallPrint, PartSizeIsTheUpperQuartileOfThePartsSpecksLeftOut) {
    // Parts of 10, 12, 14 and 14 pixels and many specks (ink black).
    cv::Mat coarse(60, 200, CV_8UC1, cv::Scalar(255));
    int x = 4;
    for (int h : {10, 12, 14, 14}) {
        coarse(cv::Rect(x, 20, 6, h)).setTo(0);
        x += 20;
    }
    for (int i = 0; i < 30; ++i) {
        coarse(cv::Rect(4 + 6 * i, 50, 2, 2)).setTo(0);
    }
    EXPECT_EQ(PrintPartSize(coarse), 14);
    EXPECT_EQ(PrintPartSize(cv::Mat(20, 20, CV_8UC1, cv::Scalar(255))), 0);
}

TEST(DocOcrCharacterImage, KeepsFaintStrokesTheMaskMissesAndTakesThePaperOff) {
    // A 14-pixel character as a camera sees it: a dark vertical stroke the
    // stroke mask finds and a faint thin horizontal one it does not, on
    // paper of level 60 (inverted) with a little noise.
    struct Case {
        int paper, faint;
    } cases[] = {{60, 40}, {20, 30}, {95, 25}};
    for (const Case& k : cases) {
        cv::Mat inverted(16, 16, CV_8UC1, cv::Scalar(k.paper));
        cv::RNG rng(7);
        cv::Mat noise(inverted.size(), CV_8UC1);
        rng.fill(noise, cv::RNG::UNIFORM, 0, 5);
        inverted += noise;
        cv::line(inverted, {7, 1}, {7, 14}, cv::Scalar(k.paper + 150), 2);
        cv::line(inverted, {2, 5}, {13, 5}, cv::Scalar(k.paper + k.faint), 1);
        cv::Mat mask(inverted.size(), CV_8UC1, cv::Scalar(0));
        cv::line(mask, {7, 1}, {7, 14}, cv::Scalar(255), 2);
        const cv::Mat image = CharacterImage(mask, inverted);
        SCOPED_TRACE(k.paper);
        EXPECT_GT(image.at<uint8_t>(5, 2), 0);  // the faint stroke, far from the mask
        EXPECT_GT(image.at<uint8_t>(5, 13), 0);
        EXPECT_GE(image.at<uint8_t>(8, 7), 140 - kPaperNoiseMargin);
        // The paper, noise included, is nothing.
        EXPECT_EQ(cv::countNonZero(image.row(12).colRange(0, 4)), 0);
        EXPECT_EQ(cv::countNonZero(image.row(1).colRange(11, 16)), 0);
    }
}

// Reads a cut as "AA" at `wholeDistance` when it is exactly `wholeWidth`
// columns wide, as "PP" just inside the reject distance otherwise, and
// counts the cuts it was shown. With `distinct`, the whole cuts read as
// "AA", "BB", "CC" ... in the order they are shown (a run of one character
// read far from its class is taken for a texture and dropped).
class WidthClassifier : public COCRInterface {
public:
    WidthClassifier(int wholeWidth, double wholeDistance, int* calls, bool distinct = false)
        : m_wholeWidth(wholeWidth),
          m_wholeDistance(wholeDistance),
          m_calls(calls),
          m_distinct(distinct) {}
    bool Load(const std::string&) override { return true; }
    void Unload() override {}
    bool Recognize(const uint8_t*, int width, int, int, std::vector<OcrCandidate>& out) override {
        ++*m_calls;
        const char letter = m_distinct ? static_cast<char>('A' + m_wholeCuts % 26) : 'A';
        if (width == m_wholeWidth) {
            ++m_wholeCuts;
        }
        out = {width == m_wholeWidth ? OcrCandidate{std::string(2, letter), m_wholeDistance}
                                     : OcrCandidate{"PP", 0.31}};
        return true;
    }

private:
    int m_wholeWidth;
    double m_wholeDistance;
    int* m_calls;
    bool m_distinct;
    int m_wholeCuts = 0;
};

TEST(DocOcrCuts, ARejectedCharacterSizedCutReadsAsItsNearestClassWhenNearEnough) {
    // Five solid blocks 20 rows high, 6 columns apart: each is one cut.
    struct Case {
        int width;
        double distance;
        const char* text;
    };
    const Case cases[] = {
        {18, 0.40, "AABBCCDDEE"},  // character-sized, a little past the reject distance
        {18, 0.50, ""},            // too far from its class
        {10, 0.40, ""},            // a narrow cut is more likely a part
    };
    for (const Case& c : cases) {
        cv::Mat mask = cv::Mat::zeros(30, 5 * (c.width + 6) + 4, CV_8UC1);
        for (int k = 0; k < 5; ++k) {
            mask(cv::Rect(2 + k * (c.width + 6), 5, c.width, 20)) = 255;
        }
        int calls = 0;
        CDocOCR ocr;
        ocr.SetClassifier(std::make_unique<WidthClassifier>(c.width, c.distance, &calls, true));
        EXPECT_EQ(RecognizeRegion(ocr, mask, mask), c.text) << c.width << " " << c.distance;
        EXPECT_EQ(calls, 5);
    }
}

TEST(DocOcrCuts, ARunOfOneCharacterReadFarFromItsClassIsNotText) {
    // Five blocks that all read as the same class: read well, they are
    // text; read at a distance a texture cut into pieces gets, they are not.
    // Different classes at that distance stay.
    struct Case {
        double distance;
        bool distinct;
        const char* text;
    };
    const Case cases[] = {
        {0.10, false, "AAAAAAAAAA"},
        {0.25, false, ""},
        {0.25, true, "AABBCCDDEE"},
    };
    for (const Case& c : cases) {
        cv::Mat mask = cv::Mat::zeros(30, 5 * 24 + 4, CV_8UC1);
        for (int k = 0; k < 5; ++k) {
            mask(cv::Rect(2 + k * 24, 5, 18, 20)) = 255;
        }
        int calls = 0;
        CDocOCR ocr;
        ocr.SetClassifier(std::make_unique<WidthClassifier>(18, c.distance, &calls, c.distinct));
        EXPECT_EQ(RecognizeRegion(ocr, mask, mask), c.text) << c.distance << " " << c.distinct;
    }
}

TEST(DocOcrCuts, ACharacterReadWellBetweenClearGapsIsNotCutAgain) {
    // Five characters of two 8-column strokes, 20 rows high.
    struct Case {
        double wholeDistance;
        int innerGap, outerGap;
        int calls;
    };
    const Case cases[] = {
        // Read well, its own gap narrower than the gaps around it: one cut
        // each.
        {0.10, 2, 6, 5},
        // Read, but not well enough to stand without the other cuts: every
        // cut up to a character wide over the ten strokes.
        {0.30, 2, 6, 19},
        // Read well, but the gap inside is wider than those around it: it
        // may as well be two narrow characters, so all cuts are rated.
        {0.10, 6, 2, 19},
    };
    for (const Case& c : cases) {
        const int wholeWidth = 16 + c.innerGap;
        cv::Mat mask = cv::Mat::zeros(30, 5 * (wholeWidth + c.outerGap) + 4, CV_8UC1);
        for (int k = 0; k < 5; ++k) {
            const int x = 2 + k * (wholeWidth + c.outerGap);
            mask(cv::Rect(x, 5, 8, 20)) = 255;
            mask(cv::Rect(x + 8 + c.innerGap, 5, 8, 20)) = 255;
        }
        int calls = 0;
        CDocOCR ocr;
        // Distinct classes: five of one class read at 0.30 would be taken
        // for a texture.
        ocr.SetClassifier(
            std::make_unique<WidthClassifier>(wholeWidth, c.wholeDistance, &calls, true));
        EXPECT_EQ(RecognizeRegion(ocr, mask, mask), "AABBCCDDEE")
            << c.wholeDistance << " " << c.innerGap;
        EXPECT_EQ(calls, c.calls) << c.wholeDistance << " " << c.innerGap;
    }
}

class DocOcrJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Any classifier will do for the job's control flow: one class whose
        // distance is the ink's mean brightness (0.32 or more is rejected).
        test::TemplateBuilder b;
        b.Token("NEW").Token("LN").Token("None").Token("L2").Token("TRS").AveragingProjection(1);
        b.Token("AA").Doubles(1, 1, {0});
        test::WriteFileBytes(m_dir / "t.tpl", b.Bytes());
        ASSERT_TRUE(m_ocr.Initialize((m_dir / "t.tpl").string()));
        m_page = cv::Mat(300, 400, CV_8UC3, cv::Scalar(230, 230, 230));
        cv::putText(m_page, "ABC DEF", {20, 80}, cv::FONT_HERSHEY_SIMPLEX, 1.5,
                    cv::Scalar(20, 20, 20), 3);
        cv::putText(m_page, "GHI JKL", {20, 200}, cv::FONT_HERSHEY_SIMPLEX, 1.5,
                    cv::Scalar(20, 20, 20), 3);
    }
    test::TempDir m_dir;
    CDocOCR m_ocr;
    cv::Mat m_page;
};

TEST_F(DocOcrJobTest, ReportsProgressAndStopsWhenAsked) {
    std::vector<double> fractions;
    std::string text = "old";
    ASSERT_TRUE(m_ocr.Recognize(
        m_page, text,
        [&](double f, const char*) {
            fractions.push_back(f);
            return 0;
        },
        false));
    ASSERT_GE(fractions.size(), 4u);  // 0, 0.05, then one per region
    EXPECT_EQ(fractions[0], 0.0);
    EXPECT_EQ(fractions[1], 0.05);
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    // Every cut is rejected by this classifier: spaces vanish, the lines'
    // separator stays.
    EXPECT_NE(text.find("\r\n"), std::string::npos);

    int calls = 0;
    EXPECT_FALSE(m_ocr.Recognize(
        m_page, text, [&](double, const char*) { return ++calls == 3 ? 3 : 0; }, false));
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(text.empty());
}

TEST_F(DocOcrJobTest, FailsWithoutPageTemplateOrText) {
    std::string text;
    EXPECT_FALSE(m_ocr.Recognize(cv::Mat(), text, nullptr, false));
    EXPECT_FALSE(
        m_ocr.Recognize(cv::Mat(100, 100, CV_8UC1, cv::Scalar(255)), text, nullptr, false));
    // Noise is no text, colour or grey, camera page or binary.
    cv::Mat noise(972, 1296, CV_8UC3);
    cv::RNG(5).fill(noise, cv::RNG::UNIFORM, 0, 256);
    text = "old";
    EXPECT_FALSE(m_ocr.Recognize(noise, text, nullptr, false));
    EXPECT_TRUE(text.empty());
    cv::Mat binaryNoise;
    cv::cvtColor(noise, binaryNoise, cv::COLOR_BGR2GRAY);
    cv::threshold(binaryNoise, binaryNoise, 127, 255, cv::THRESH_BINARY);
    EXPECT_FALSE(m_ocr.Recognize(binaryNoise, text, nullptr, true));
    CDocOCR empty;
    EXPECT_FALSE(empty.Recognize(m_page, text, nullptr, false));
    EXPECT_FALSE(empty.Initialize((m_dir / "missing.tpl").string()));
}

}  // namespace
}  // namespace velmora
