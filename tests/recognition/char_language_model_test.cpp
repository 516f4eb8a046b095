#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include "recognition/char_language_model.h"
#include "recognition/doc_ocr.h"
#include "recognition/lattice_decoder.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

// GBK codes of the characters the tests use.
const std::string kShi = "\xCA\xB9";    // 使
const std::string kYong = "\xD3\xC3";   // 用
const std::string kShuai = "\xCB\xA6";  // 甩
const std::string kComma = "\xA3\xAC";  // ，

// A model where 使 is mostly followed by 用 inside words ("使用"), 甩 is
// rare, and every word of one character can end anywhere.
CharLanguageModel SmallModel() {
    CharLanguageModel model;
    model.Set(
        {{kShi, 0.01f, 0.01f, 0.2f}, {kYong, 0.02f, 0.01f, 0.9f}, {kShuai, 0.0005f, 0.0005f, 1.0f}},
        {{kShi, kYong, 0.7f}});
    return model;
}

CutRecord Cut(int first, int last, std::vector<std::pair<std::string, double>> nodes) {
    CutRecord r;
    r.rect = cv::Rect(first, 0, last - first + 1, 10);
    for (const auto& [text, score] : nodes) {
        r.nodes.push_back({text, score, -1});
    }
    return r;
}

TEST(CharLanguageModel, ConditionalProbabilitiesFollowTheWordList) {
    const CharLanguageModel model = SmallModel();
    // Inside the word 使用, and across a word boundary.
    EXPECT_GT(model.LogProb(kShi, kYong), model.LogProb(kShi, kShuai) + 3);
    EXPECT_GT(model.LogProb(kShi, kYong), std::log(0.5));
    // A comma after a character that ends words more often is likelier.
    EXPECT_GT(model.LogProb(kShuai, kComma), model.LogProb(kShi, kComma));
    // Two marks in a row and unknown characters get the floor.
    EXPECT_LT(model.LogProb(kComma, kComma), std::log(1e-5));
    EXPECT_LT(model.LogProb(kShi, "\xB0\xA1"), std::log(1e-5));
    // At the start of a line, after a mark or a rejected cut: word starts.
    EXPECT_NEAR(model.LogProb("", kYong), model.LogProb(kComma, kYong), 1e-9);
    EXPECT_NEAR(model.LogProb(" ", kYong), model.LogProb("", kYong), 1e-9);
    EXPECT_GT(model.LogProb("", kYong), model.LogProb("", kShuai));
}

TEST(CharLanguageModel, LoadsTheBuiltFileAndRefusesDamagedOnes) {
    test::TempDir dir;
    auto put = [](std::ofstream& out, auto v) {
        out.write(reinterpret_cast<const char*>(&v), sizeof v);
    };
    const auto code = [](const std::string& g) {
        return static_cast<uint16_t>(static_cast<unsigned char>(g[0]) << 8 |
                                     static_cast<unsigned char>(g[1]));
    };
    {
        std::ofstream out(dir / "ok.lm", std::ios::binary);
        out.write("VCLM", 4);
        put(out, uint32_t{1});
        put(out, uint32_t{2});
        put(out, code(kShi));
        put(out, 0.3f), put(out, 0.5f), put(out, 0.2f);
        put(out, code(kYong));
        put(out, 0.7f), put(out, 0.5f), put(out, 0.9f);
        put(out, uint32_t{1});
        put(out, uint16_t{0}), put(out, uint16_t{1}), put(out, 0.8f);
    }
    CharLanguageModel model;
    ASSERT_TRUE(model.Load(dir / "ok.lm"));
    EXPECT_FALSE(model.Empty());
    EXPECT_NEAR(model.Share(kYong), 0.7, 1e-6);
    EXPECT_GT(model.LogProb(kShi, kYong), std::log(0.8));
    // Cut short, or a pair pointing past the characters.
    const std::string bytes = test::ReadFileBytes(dir / "ok.lm");
    test::WriteFileBytes(dir / "short.lm", bytes.substr(0, bytes.size() - 3));
    EXPECT_FALSE(model.Load(dir / "short.lm"));
    EXPECT_TRUE(model.Empty());
    std::string bad = bytes;
    bad[bad.size() - 6] = 9;  // second index of the pair
    test::WriteFileBytes(dir / "bad.lm", bad);
    EXPECT_FALSE(model.Load(dir / "bad.lm"));
    EXPECT_FALSE(model.Load(dir / "missing.lm"));
}

TEST(DecodeLatticeWithContext, ContextFlipsALookAlike) {
    // 使 then a cut the classifier reads slightly better as the rare 甩
    // than as 用.
    const std::vector<CutRecord> records = {Cut(0, 9, {{kShi, 0.90}}),
                                            Cut(11, 20, {{kShuai, 0.86}, {kYong, 0.84}})};
    EXPECT_EQ(DecodeLattice(records, 10), kShi + kShuai);
    const CharLanguageModel model = SmallModel();
    std::vector<DecodedCut> path;
    EXPECT_EQ(DecodeLattice(records, 10, LatticeContext{&model, 0.2}, &path), kShi + kYong);
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[1].rect, cv::Rect(11, 0, 10, 10));
    EXPECT_NEAR(path[1].score, 0.84, 1e-9);
    // Weight 0 reads as the classifier does.
    EXPECT_EQ(DecodeLattice(records, 10, LatticeContext{&model, 0.0}), kShi + kShuai);
    // A clear reading is not overruled: at weight 0.2 the context here is
    // worth about 0.18 of distance.
    const std::vector<CutRecord> clear = {Cut(0, 9, {{kShi, 0.90}}),
                                          Cut(11, 20, {{kShuai, 0.95}, {kYong, 0.70}})};
    EXPECT_EQ(DecodeLattice(clear, 10, LatticeContext{&model, 0.2}), kShi + kShuai);
}

TEST(DecodeLatticeWithContext, StillPrefersWholeCharactersToPieces) {
    const CharLanguageModel model = SmallModel();
    std::vector<CutRecord> records = {Cut(0, 9, {{"AA", 0.8}}), Cut(10, 19, {{"BB", 0.8}}),
                                      Cut(0, 19, {{"WW", 0.9}}),
                                      Cut(21, 30, {{"CC", 0.85}, {"DD", 0.5}})};
    EXPECT_EQ(DecodeLattice(records, 20, LatticeContext{&model, 0.5}), "WWCC");
    EXPECT_EQ(DecodeLattice({}, 10, LatticeContext{&model, 0.5}), "");
    EXPECT_EQ(DecodeLattice({Cut(0, 5, {})}, 10, LatticeContext{&model, 0.5}), "");
}

}  // namespace
}  // namespace velmora
