/*
 * Writes classifier templates built with TemplateBuilder to a temporary file, loads them through
 * LoadClassifier and ranks a solid square. Under the preamble used here that square's feature
 * vector is [128, 0], so every expected distance can be worked by hand. The tests cover how the
 * header token picks the MQDF or the multi-template classifier, how MQDF keeps the nearest means
 * in a coarse stage and then reorders them by a quadratic form, and which malformed records fail
 * to load. They also check that the multi-template classifier merges its prototype sets by the
 * smaller distance per label.
 */
#include <gtest/gtest.h>

#include "recognition/classifier_loader.h"
#include "recognition/ocr_mqdf.h"
#include "recognition/ocr_multi_tpl.h"
#include "support/temp_dir.h"
#include "template_builder.h"

namespace velmora {
namespace {

using test::TemplateBuilder;

// A solid square normalizes (LN) to 64 × 64 pixels of 128, so with the
// "None" feature and an averaging projection its vector is exactly [128, 0].
cv::Mat SolidSquare() { return cv::Mat(10, 10, CV_8UC1, cv::Scalar(255)); }

// Gives each test a fresh temporary directory and one template path inside it. Load overwrites
// that file on every call, so a single test can load several templates in turn.
class OcrClassifierTest : public ::testing::Test {
protected:
    // Returns nullptr when the file cannot be read or its header selects no classifier.
    std::unique_ptr<COCRInterface> Load(const TemplateBuilder& builder) {
        test::WriteFileBytes(m_path, builder.Bytes());
        return LoadClassifier(m_path.string());
    }
    // The MQDF preamble: header, normalizer, features, distance, projection.
    static TemplateBuilder Mqdf(const std::string& distance = "L2") {
        // The preamble tokens: -N names the normalizer, -F the feature, -S the distance and -TRS
        // is followed by a projection whose output has 2 values, which sets the length of every
        // class mean.
        TemplateBuilder b;
        b.Token("NEW:RLDA_PLUS_MQDF").Token("-N").Token("LN").Token("-F").Token("None");
        b.Token("-S").Token(distance).Token("-TRS").AveragingProjection(2);
        return b;
    }
    // Gives the labels in rank order, so a whole ranking can be compared in one assertion.
    static std::vector<std::string> Labels(const std::vector<OcrCandidate>& out) {
        std::vector<std::string> labels;
        for (const auto& c : out) {
            labels.push_back(c.label);
        }
        return labels;
    }

    test::TempDir m_dir;
    // Initialised from m_dir, which works only because m_dir is declared first and members are
    // initialised in declaration order.
    std::filesystem::path m_path = m_dir / "t.tpl";
};

TEST_F(OcrClassifierTest, HeaderPicksTheClassifier) {
    EXPECT_EQ(LoadClassifier((m_dir / "missing.tpl").string()), nullptr);
    EXPECT_EQ(Load(TemplateBuilder().Token("NEW:SVM")), nullptr);
    // A file that opens with a numeric array and not a token is refused.
    EXPECT_EQ(Load(TemplateBuilder().Doubles(1, 1, {1.0})), nullptr);
    EXPECT_EQ(Load(TemplateBuilder()), nullptr);
    // The header token is matched without regard to case.
    auto mqdf = Load(TemplateBuilder().Token("new:mqdf"));
    EXPECT_NE(dynamic_cast<COCRMQDF*>(mqdf.get()), nullptr);
    // A bare NEW selects the multi-template classifier.
    auto multi = Load(TemplateBuilder().Token("NEW"));
    EXPECT_NE(dynamic_cast<COCRMultiTpl*>(multi.get()), nullptr);
}

// Coarse order by mean (CC, BB, AA) differs from the quadratic form's
// order, which decides: BB 33, CC 100, AA 128.5.
TEST_F(OcrClassifierTest, MqdfFineStageOrdersByQuadraticForm) {
    TemplateBuilder b = Mqdf();
    // The offset from the mean is 8 along the eigenvector [1, 0], so (64 + 3·64)/2 + 0.5 = 128.5.
    // The weight scales the squared projection and delta divides the sum.
    b.MqdfClass("AA", {120, 0}, 1, {1, 0}, {3}, 2.0, 0.5);
    // The offset is -4 along [0, 1], so (16 + 1·16)/1 + 1 = 33.
    b.MqdfClass("BB", {128, 4}, 1, {0, 1}, {1}, 1.0, 1.0);
    // With no eigenvectors the result is 1/0.01 + 0 = 100. CC has the nearest mean (coarse
    // distance 1) but comes second.
    b.MqdfClass("CC", {127, 0}, 0, {}, {}, 0.01, 0.0);
    auto classifier = Load(b);
    ASSERT_NE(classifier, nullptr);
    std::vector<OcrCandidate> out;
    ASSERT_TRUE(classifier->Recognize(SolidSquare(), 3, out));
    ASSERT_EQ(Labels(out), (std::vector<std::string>{"BB", "CC", "AA"}));
    EXPECT_NEAR(out[0].distance, 33.0, 1e-9);
    // 0.01 is not exact in binary, so 1/0.01 misses 100 by a rounding step, hence the looser
    // tolerance.
    EXPECT_NEAR(out[1].distance, 100.0, 1e-6);
    EXPECT_NEAR(out[2].distance, 128.5, 1e-9);

    // n below 1 counts as 1.
    ASSERT_TRUE(classifier->Recognize(SolidSquare(), 0, out));
    EXPECT_EQ(Labels(out), std::vector<std::string>{"BB"});
    ASSERT_TRUE(classifier->Recognize(SolidSquare(), -4, out));
    EXPECT_EQ(out.size(), 1u);

    // No ink: false and nothing returned.
    EXPECT_FALSE(classifier->Recognize(cv::Mat::zeros(8, 8, CV_8UC1), 3, out));
    // out still held results from the previous call, so an empty list shows that a failing call
    // clears it.
    EXPECT_TRUE(out.empty());
}

// Only the 20 nearest means reach the fine stage, and of two classes at the
// same coarse distance only the first in file order is kept.
TEST_F(OcrClassifierTest, MqdfCoarseStageBoundsAndTies) {
    TemplateBuilder b = Mqdf();
    b.MqdfClass("T1", {130, 0}, 0, {}, {}, 1.0, 0.0);
    // Both T1 and T2 sit at coarse distance 2² = 4. Fine, T2 would score 3 against T1's 4, so T1
    // can lead only because T2 never reaches the fine stage.
    b.MqdfClass("T2", {130, 0}, 0, {}, {}, 1.0, -1.0);  // tie with T1, would win
    for (int i = 0; i < 19; ++i) {
        // The means run from 125 down to 123.2, giving coarse distances from 9 to about 23. Their
        // constant of 100 places all of them behind T1.
        b.MqdfClass(std::string("a") + static_cast<char>('A' + i), {128.0 - 3 - i * 0.1, 0}, 0, {},
                    {}, 1.0, 100.0);
    }
    // At coarse distance 42² = 1764 this is the farthest mean, yet its constant of -1e6 would rank
    // it first.
    b.MqdfClass("FF", {170, 0}, 0, {}, {}, 1.0, -1e6);  // far mean, tiny discriminant
    auto classifier = Load(b);
    ASSERT_NE(classifier, nullptr);
    std::vector<OcrCandidate> out;
    // Asking for 25 widens the coarse cut past 20, so FF gets in and leads; without the tie-loser
    // T2 that leaves 21 classes.
    ASSERT_TRUE(classifier->Recognize(SolidSquare(), 25, out));
    ASSERT_EQ(out.size(), 21u);  // T1 + 19, T2 lost the tie; 25 > 20 keeps 25 means
    EXPECT_EQ(out[0].label, "FF");
    // Asking for 5 keeps the 20-mean cut, which holds T1 and the 19 others but not FF.
    ASSERT_TRUE(classifier->Recognize(SolidSquare(), 5, out));
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].label, "T1");  // FF was pruned by the coarse stage
    for (const auto& c : out) {
        EXPECT_NE(c.label, "T2");
        EXPECT_NE(c.label, "FF");
    }
}

// Grammar cases: each template either loads or fails as the comment says.
TEST_F(OcrClassifierTest, MqdfGrammar) {
    const std::vector<double> mean{128, 0};
    struct Case {
        const char* name;
        TemplateBuilder builder;
        bool loads;
    };
    std::vector<Case> cases;
    // A header alone loads. Recognize on such a classifier fails, as a later test shows.
    cases.push_back({"header only", TemplateBuilder().Token("NEW:MQDF"), true});
    cases.push_back(
        {"missing name after -F", TemplateBuilder().Token("NEW:MQDF").Token("-F"), false});
    cases.push_back({"non-token name after -N",
                     TemplateBuilder().Token("NEW:MQDF").Token("-N").Doubles(1, 1, {1}), false});
    // The lower-case -trs is still taken as the projection option, so the missing projection data
    // fails the load, unlike -TRX below.
    cases.push_back(
        {"missing projection", TemplateBuilder().Token("NEW:MQDF").Token("-trs"), false});
    cases.push_back({"-TRX is ignored", TemplateBuilder().Token("NEW:MQDF").Token("-TRX"), true});
    cases.push_back(
        {"unknown option ignored", TemplateBuilder().Token("NEW:MQDF").Token("-Q"), true});
    cases.push_back(
        {"other tokens ignored", TemplateBuilder().Token("NEW:MQDF").Token("hello"), true});
    cases.push_back({"non-token where token expected",
                     TemplateBuilder().Token("NEW:MQDF").Doubles(1, 1, {1}), false});
    {
        TemplateBuilder b = Mqdf();
        // The mean is followed by 0×2 eigenvectors, and then the file ends before the weights and
        // delta.
        b.Token("+AA").Doubles(2, 1, mean).Doubles(0, 2, {});
        cases.push_back({"ends inside class record", b, false});
    }
    {
        TemplateBuilder b = Mqdf();
        b.MqdfClass("AA", mean, 0, {}, {}, 1, 0);
        // The header announces a 3×3 array but only five bytes follow, too few for nine elements.
        b.Raw(TemplateBuilder().Header(3, 3, 5).Bytes() + "short");
        cases.push_back({"truncated record", b, false});
    }
    {
        TemplateBuilder b = Mqdf();
        // With k = 1 and a mean of length 2 the eigenvectors must be 1×2; a 1×3 array is refused.
        b.MqdfClass("AA", mean, 1, {1, 0, 0}, {1}, 1, 0);  // eigenvector of 3 for k = 2
        cases.push_back({"eigenvector shape", b, false});
    }
    {
        TemplateBuilder b = Mqdf();
        b.MqdfClass("AA", mean, 1, {1, 0}, {1, 2}, 1, 0);
        cases.push_back({"weight count", b, false});
    }
    {
        TemplateBuilder b = Mqdf();
        // Delta divides the distance in the worked numbers above, and a zero delta is refused at
        // load.
        b.MqdfClass("AA", mean, 0, {}, {}, 0.0, 0);
        cases.push_back({"zero delta", b, false});
    }
    {
        TemplateBuilder b = Mqdf();
        b.MqdfClass("AA", mean, 0, {}, {}, 1, 0).MqdfClass("BB", {1, 2, 3}, 0, {}, {}, 1, 0);
        cases.push_back({"means of different length", b, false});
    }
    {
        TemplateBuilder b = Mqdf();
        // A header claiming 2³¹−1 rows and columns with no data behind it must fail to load.
        b.Token("+AA").Header(0x7fffffff, 0x7fffffff, 5);
        cases.push_back({"hostile mean size", b, false});
    }
    {
        TemplateBuilder b = Mqdf();
        // After the mean come 0×0 eigenvectors, a 1×0 weight array and two 1×1 arrays; the 0×0
        // shape is refused.
        b.Token("+AA")
            .Doubles(2, 1, mean)
            .Doubles(0, 0, {})
            .Doubles(1, 0, {})
            .Doubles(1, 1, {1})
            .Doubles(1, 1, {0});
        cases.push_back({"no eigenvectors written as 0 x 0", b, false});
    }
    {
        TemplateBuilder b = Mqdf();
        b.Token("+AA")
            .Doubles(2, 1, mean)
            .Header(1, 2, 9)
            .Doubles(1, 1, {1})
            .Doubles(1, 1, {1})
            .Doubles(1, 1, {0});
        // Type code 9 is not one of the known array types.
        cases.push_back({"eigenvectors of an unknown type", b, false});
    }
    {
        TemplateBuilder b = Mqdf();
        b.Token("+AA")
            .Doubles(2, 1, mean)
            .Doubles(0, 2, {})
            .Doubles(1, 0, {})
            .Doubles(1, 0, {})
            .Doubles(1, 1, {0});
        cases.push_back({"empty delta", b, false});
    }
    for (Case& c : cases) {
        // Names the failing case in the assertion output.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.builder) != nullptr, c.loads);
    }
    // A class record whose header was never seen in the reading pass cannot
    // happen through LoadClassifier; the classifier itself refuses it.
    test::WriteFileBytes(m_path, TemplateBuilder().MqdfClass("AA", mean, 0, {}, {}, 1, 0).Bytes());
    COCRMQDF direct;
    EXPECT_FALSE(direct.Load(m_path.string()));
}

// Class arrays stored as floats, 32-bit integers or bytes are rated as the
// same values stored as doubles.
TEST_F(OcrClassifierTest, MqdfConvertsClassArraysOfOtherTypes) {
    auto floats = [](TemplateBuilder& b, int32_t rows, int32_t cols,
                     const std::vector<float>& values) {
        // Writes an array header with the float type code, then the raw float bytes.
        b.Header(rows, cols, kOcrFloat);
        b.Raw(std::string(reinterpret_cast<const char*>(values.data()),
                          values.size() * sizeof(float)));
    };
    auto ints = [](TemplateBuilder& b, int32_t rows, int32_t cols,
                   const std::vector<int32_t>& values) {
        b.Header(rows, cols, kOcrInt);
        b.Raw(std::string(reinterpret_cast<const char*>(values.data()),
                          values.size() * sizeof(int32_t)));
    };
    TemplateBuilder typed = Mqdf();
    typed.Token("+AA");
    // Every value here (120.5, 3, 0.5 and the byte 2) is exact in float or integer form.
    // Converted, they equal the doubles used below, which allows the exact comparison of
    // distances.
    floats(typed, 2, 1, {120.5f, 0});
    // The eigenvector is stored as 1×2 32-bit integers, the k × dimension shape.
    ints(typed, 1, 2, {1, 0});
    floats(typed, 1, 1, {3});
    // Delta is stored as a single byte of value 2.
    typed.Header(1, 1, kOcrByte).Raw(std::string(1, '\x02'));
    floats(typed, 1, 1, {0.5f});
    typed.MqdfClass("BB", {128, 4}, 1, {0, 1}, {1}, 1.0, 1.0);
    TemplateBuilder doubles = Mqdf();
    doubles.MqdfClass("AA", {120.5, 0}, 1, {1, 0}, {3}, 2.0, 0.5);
    doubles.MqdfClass("BB", {128, 4}, 1, {0, 1}, {1}, 1.0, 1.0);

    std::vector<OcrCandidate> fromTyped, fromDoubles;
    auto a = Load(typed);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->Recognize(SolidSquare(), 2, fromTyped));
    auto b = Load(doubles);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->Recognize(SolidSquare(), 2, fromDoubles));
    ASSERT_EQ(fromTyped.size(), 2u);
    ASSERT_EQ(fromDoubles.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(fromTyped[i].label, fromDoubles[i].label);
        // Exact equality: the converted arrays must produce the same bits.
        EXPECT_EQ(fromTyped[i].distance, fromDoubles[i].distance);
    }
    // AA: (7.5² + 3·7.5²)/2 + 0.5 = 113; BB: 16 + 16 + 1 = 33.
    EXPECT_EQ(fromTyped[0].label, "BB");
    EXPECT_DOUBLE_EQ(fromTyped[1].distance, 113.0);
}

TEST_F(OcrClassifierTest, MqdfRefusesWhatItCannotRate) {
    std::vector<OcrCandidate> out;
    // No class records.
    auto empty = Load(Mqdf());
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->Recognize(SolidSquare(), 1, out));
    // An unknown extractor name leaves the classifier without one.
    TemplateBuilder noExtractor;
    noExtractor.Token("NEW:MQDF").Token("-N").Token("LN").Token("-F").Token("Zernike");
    noExtractor.Token("-S").Token("L2").Token("-TRS").AveragingProjection(2);
    noExtractor.MqdfClass("AA", {128, 0}, 0, {}, {}, 1, 0);
    auto broken = Load(noExtractor);
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->Recognize(SolidSquare(), 1, out));
    // A projection whose width does not fit the feature fails the character.
    TemplateBuilder narrow;
    narrow.Token("NEW:MQDF").Token("-N").Token("LN").Token("-F").Token("None");
    // The 2×3 all-ones projection loads, and its width mismatch shows up only when a character is
    // recognized.
    narrow.Token("-S").Token("L2").Token("-TRS").Doubles(2, 3, {1, 1, 1, 1, 1, 1});
    narrow.MqdfClass("AA", {128, 0}, 0, {}, {}, 1, 0);
    auto mismatched = Load(narrow);
    ASSERT_NE(mismatched, nullptr);
    EXPECT_FALSE(mismatched->Recognize(SolidSquare(), 1, out));
}

TEST_F(OcrClassifierTest, MultiTemplateMergesSetsBySmallerDistance) {
    TemplateBuilder b;
    // The multi-template grammar uses bare tokens in a fixed order (normalizer, feature, distance,
    // TRS, projection), followed by label and mean pairs until the next NEW.
    b.Token("NEW").Token("LN").Token("None").Token("L2").Token("TRS").AveragingProjection(2);
    b.Token("AA").Doubles(2, 1, {128, 0});  // 0
    b.Token("BB").Doubles(2, 1, {130, 0});  // 4
    // The second set uses the City distance, so its distances are sums of absolute differences,
    // and it accepts TRS in lower case.
    b.Token("NEW").Token("LN").Token("None").Token("City").Token("trs").AveragingProjection(2);
    b.Token("BB").Doubles(2, 1, {128, 1});  // 1
    b.Token("CC").Doubles(2, 1, {125, 0});  // 3
    auto classifier = Load(b);
    ASSERT_NE(classifier, nullptr);
    auto* multi = dynamic_cast<COCRMultiTpl*>(classifier.get());
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->SetCount(), 2u);
    std::vector<OcrCandidate> out;
    ASSERT_TRUE(classifier->Recognize(SolidSquare(), 3, out));
    // BB takes set two's distance of 1 over set one's 4, and CC comes only from set two.
    ASSERT_EQ(Labels(out), (std::vector<std::string>{"AA", "BB", "CC"}));
    EXPECT_DOUBLE_EQ(out[1].distance, 1.0);
    EXPECT_DOUBLE_EQ(out[2].distance, 3.0);
    ASSERT_TRUE(classifier->Recognize(SolidSquare(), 1, out));
    EXPECT_EQ(Labels(out), std::vector<std::string>{"AA"});
}

TEST_F(OcrClassifierTest, MultiTemplateKeepsWhatItReadBeforeAnEarlyEnd) {
    TemplateBuilder cut;
    // The lower-case cos distance compares unit-length vectors.
    cut.Token("NEW").Token("LN").Token("None").Token("cos").Token("TRS").AveragingProjection(2);
    cut.Token("XX").Doubles(2, 1, {1, 0});
    // This trailing label has no array, so it is dropped and the prototypes read before it stay.
    cut.Token("YY");  // cut off after a label token
    auto classifier = Load(cut);
    ASSERT_NE(classifier, nullptr);
    EXPECT_EQ(dynamic_cast<COCRMultiTpl*>(classifier.get())->PrototypeCount(0), 1u);
    std::vector<OcrCandidate> out;
    ASSERT_TRUE(classifier->Recognize(SolidSquare(), 1, out));
    // "cos" in lower case makes the vector unit length: [1, 0] against [1, 0].
    EXPECT_NEAR(out[0].distance, 0.0, 1e-12);

    // A label before any set, or a set cut before its three names: the load
    // reports success but nothing can be recognized.
    for (const TemplateBuilder& b :
         {TemplateBuilder().Token("NEW").Raw(""), TemplateBuilder().Token("NEW").Token("LN")}) {
        auto c = Load(b);
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->Recognize(SolidSquare(), 1, out));
    }
    // With no NEW before it, the label and its array belong to no set and are skipped. Load still
    // reports success with zero sets.
    test::WriteFileBytes(m_path, TemplateBuilder().Token("AA").Doubles(2, 1, {1, 0}).Bytes());
    COCRMultiTpl direct;
    EXPECT_TRUE(direct.Load(m_path.string()));
    EXPECT_EQ(direct.SetCount(), 0u);
}

}  // namespace
}  // namespace velmora
