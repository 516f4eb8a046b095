#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>

#include "recognition/mean_table.h"
#include "recognition/ocr_matrix.h"
#include "recognition/packed_projection.h"

namespace velmora {
namespace {

// The coarse stage written the plain way: one class at a time, full sums,
// an ordered map that refuses a distance it already holds.
std::vector<RankedClass> PlainNearest(const std::vector<std::vector<double>>& means,
                                      const std::vector<double>& y, size_t keep) {
    std::map<double, uint32_t> held;
    for (size_t c = 0; c < means.size(); ++c) {
        double d = 0;
        for (size_t j = 0; j < y.size(); ++j) {
            const double diff = means[c][j] - y[j];
            d += diff * diff;
        }
        if (!std::isfinite(d) || held.count(d)) {
            continue;
        }
        if (held.size() < keep) {
            held.emplace(d, static_cast<uint32_t>(c));
        } else if (std::prev(held.end())->first > d) {
            held.erase(std::prev(held.end()));
            held.emplace(d, static_cast<uint32_t>(c));
        }
    }
    std::vector<RankedClass> out;
    for (const auto& [d, c] : held) {
        out.push_back({d, c});
    }
    return out;
}

// Means of many scales (and one round long enough that y must be stored
// coarser to keep the integer sums in range) with repeats of earlier means in later groups (ties
// that the cheap rating cannot split), and in one round a mean holding a NaN
// (which single precision must not rate); the table must keep exactly the
// classes, in exactly the order, with exactly the distances of the plain
// loop.
TEST(MeanTable, KeepsWhatThePlainLoopKeeps) {
    std::mt19937 random(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    struct Round {
        int dim;
        bool nan;
        bool crowd;  // all means a hair apart, far from 0: only the margin
                     // of the cheap rating keeps the right classes
    };
    for (const Round round :
         {Round{1, false, false}, Round{7, false, false}, Round{13, true, false},
          Round{128, false, false}, Round{96, false, true}, Round{700, false, false}}) {
        const int dim = round.dim;
        std::vector<std::vector<double>> means(203, std::vector<double>(dim));
        std::vector<double> centre(dim);
        for (double& v : centre) {
            v = 300.0 * normal(random);
        }
        for (size_t c = 0; c < means.size(); ++c) {
            const double spread = 1.0 + static_cast<double>(c % 17);
            for (int j = 0; j < dim; ++j) {
                means[c][j] =
                    round.crowd ? centre[j] + 1e-3 * normal(random) : spread * normal(random);
            }
        }
        means[150] = means[3];  // a tie across groups: class 3 must win
        means[11] = means[10];  // a tie inside one group: class 10 must win
        if (round.nan) {
            means[60][dim / 2] = NAN;
        }
        std::vector<const double*> pointers;
        for (const auto& m : means) {
            pointers.push_back(m.data());
        }
        CMeanTable table;
        table.Assign(pointers, dim);
        ASSERT_EQ(table.Size(), means.size());
        for (int trial = 0; trial < 6; ++trial) {
            // Some queries right on a repeated mean, so the tie is the best.
            std::vector<double> y =
                trial % 3 == 0 ? means[trial == 0 ? 3 : 10] : std::vector<double>(dim);
            if (trial % 3 != 0) {
                for (int j = 0; j < dim; ++j) {
                    y[j] = round.crowd ? centre[j] + 0.5 * normal(random) : 2.0 * normal(random);
                }
            }
            for (size_t keep : {size_t{1}, size_t{2}, size_t{5}, size_t{20}, size_t{250}}) {
                CNearestSet fast(keep);
                table.UseBaselineRating(trial % 2 == 1);  // both rating paths
                table.OfferL2(y.data(), fast);
                const std::vector<RankedClass> plain = PlainNearest(means, y, keep);
                ASSERT_EQ(fast.Items().size(), plain.size()) << dim << " " << trial << " " << keep;
                for (size_t i = 0; i < plain.size(); ++i) {
                    EXPECT_EQ(fast.Items()[i].index, plain[i].index)
                        << dim << " " << keep << " " << i;
                    // Bit for bit, not just close.
                    EXPECT_EQ(
                        std::memcmp(&fast.Items()[i].distance, &plain[i].distance, sizeof(double)),
                        0);
                }
                for (const RankedClass& r : fast.Items()) {
                    EXPECT_NE(r.index, 150u);
                    EXPECT_NE(r.index, 11u);
                    if (round.nan) {
                        EXPECT_NE(r.index, 60u);
                    }
                }
            }
        }
    }
}

TEST(MeanTable, NearestSetKeepsTheFirstOfEqualDistancesAndRefusesNonFinite) {
    CNearestSet set(3);
    EXPECT_EQ(set.Bound(), HUGE_VAL);
    set.Offer(5.0, 0);
    set.Offer(5.0, 1);  // same distance: the first stays
    set.Offer(NAN, 2);
    set.Offer(HUGE_VAL, 3);
    set.Offer(2.0, 4);
    set.Offer(9.0, 5);
    EXPECT_EQ(set.Bound(), 9.0);
    set.Offer(9.0, 6);  // not below the bound
    set.Offer(1.0, 7);  // pushes 9 out
    ASSERT_EQ(set.Items().size(), 3u);
    EXPECT_EQ(set.Items()[0].index, 7u);
    EXPECT_EQ(set.Items()[1].index, 4u);
    EXPECT_EQ(set.Items()[2].index, 0u);
    EXPECT_EQ(set.Bound(), 5.0);
    // Offered out of file order, the smaller index still wins the tie.
    set.Offer(2.0, 1);
    EXPECT_EQ(set.Items()[1].index, 1u);
}

// The one-column product (the feature projection), plain and packed, must
// give the general product's numbers to the bit, whatever the number of
// rows (whole bands of the packed layout or not).
TEST(OcrMatrix, ColumnProductMatchesTheGeneralProduct) {
    std::mt19937 random(3);
    std::normal_distribution<double> normal(0.0, 10.0);
    for (int rows : {1, 3, 4, 9, 16, 17, 128}) {
        OCRMatrixPtr a = CreateMatrix(kOcrDouble, rows, 37);
        OCRMatrixPtr column = CreateMatrix(kOcrDouble, 37, 1);
        OCRMatrixPtr twoColumns = CreateMatrix(kOcrDouble, 37, 2);
        for (int64_t i = 0; i < a->Count(); ++i) {
            a->As<double>()[i] = normal(random);
        }
        for (int k = 0; k < 37; ++k) {
            const double v = normal(random);
            column->As<double>()[k] = v;
            twoColumns->As<double>()[2 * k] = v;
            twoColumns->As<double>()[2 * k + 1] = 1.0;
        }
        OCRMatrixPtr fast = MultiplyMatrices(*a, *column);
        OCRMatrixPtr general = MultiplyMatrices(*a, *twoColumns);
        CPackedProjection packed;
        ASSERT_TRUE(packed.Assign(*a));
        std::vector<double> fromPacked(static_cast<size_t>(rows));
        packed.Apply(column->As<double>(), fromPacked.data());
        ASSERT_NE(fast, nullptr);
        ASSERT_NE(general, nullptr);
        ASSERT_EQ(fast->rows, rows);
        ASSERT_EQ(fast->cols, 1);
        for (int r = 0; r < rows; ++r) {
            const double x = fast->As<double>()[r];
            const double y = general->As<double>()[2 * r];
            EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << rows << " " << r;
            EXPECT_EQ(std::memcmp(&fromPacked[static_cast<size_t>(r)], &y, sizeof y), 0)
                << rows << " " << r;
        }
    }
    CPackedProjection packed;
    EXPECT_FALSE(packed.Assign(*CreateMatrix(kOcrFloat, 2, 2)));
    EXPECT_TRUE(packed.Empty());
}

}  // namespace
}  // namespace velmora
