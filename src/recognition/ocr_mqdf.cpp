/*
 * Loads an MQDF template into per-class models and ranks an image against them in two stages. Load
 * clears everything first. It then has LoadRecords parse the token-led record stream into arrays
 * held in m_arena, prepares the pipeline's projection, and copies the means into whichever
 * coarse-stage structure the chosen distance needs. Recognize builds the feature vector through
 * the pipeline and keeps the nearest means in a CNearestSet. It rates only those classes with
 * Discriminant, while Prefetch pulls the next class toward the cache, and returns up to n labels
 * ordered by that rating. Load must succeed before Recognize gives anything, and a failed Load
 * leaves the object emptied.
 */
#include "recognition/ocr_mqdf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/log.h"
#include "recognition/file_operator.h"

namespace velmora {

// Returns to the state before any Load. Load calls it first and after every failure, so a
// half-read template never stays in use. With m_haveHeader false, class records are refused until
// a NEW header is read again.
void COCRMQDF::Unload() {
    m_pipeline.Reset();
    m_classes.clear();
    m_labels.clear();
    m_meanTable.Clear();
    m_meanMatrices.clear();
    m_arena.Clear();
    m_dim = 0;
    m_haveHeader = false;
}

bool COCRMQDF::Load(const std::string& path) {
    Unload();
    try {
        // True only when the stream ended cleanly at end of file with every record well-formed.
        // Any false return or bad_alloc ends in the Unload below.
        if (LoadRecords(path)) {
            m_pipeline.PrepareProjection();
            std::vector<const double*> means;
            means.reserve(m_classes.size());
            for (const ClassModel& model : m_classes) {
                means.push_back(model.mean);
            }
            // Only the L2 measurer gets the mean table, which Recognize searches in one call. Any
            // other measurer gets one k×1 double matrix per class. So does no measurer at all,
            // since dynamic_cast of a null pointer gives null.
            if (dynamic_cast<const CL2DistanceMeasurerImp*>(m_pipeline.distance.get())) {
                m_meanTable.Assign(means, static_cast<int>(m_dim));
            } else {
                // The other distances measure matrices, one class at a time.
                m_meanMatrices.reserve(means.size());
                for (const double* mean : means) {
                    OCRMatrix& m = m_meanMatrices.emplace_back();
                    m.type = kOcrDouble;
                    m.rows = static_cast<int32_t>(m_dim);
                    m.cols = 1;
                    // data is a byte buffer, so it takes k · sizeof(double) bytes, one double per
                    // feature.
                    m.data.resize(static_cast<size_t>(m_dim) * sizeof(double));
                    std::memcpy(m.data.data(), mean, m.data.size());
                }
            }
            return true;
        }
    } catch (const std::bad_alloc&) {
        LogDiagnostic("Can't allocate enough memory");
    }
    Unload();
    return false;
}

bool COCRMQDF::LoadRecords(const std::string& path) {
    std::unique_ptr<CFileOperator> file = CreateFileOperator("Cmm");
    if (!file || file->Open(path, false) != 0) {
        return false;
    }
    // Reads the next matrix and accepts it only as a token, for the name that follows -f, -n or
    // -s.
    auto nextToken = [&file](std::string& text) {
        OCRMatrixPtr m = file->ReadMatrix();
        if (!IsToken(m.get())) {
            return false;
        }
        text = TokenText(*m);
        return true;
    };
    for (;;) {
        OCRMatrixPtr record = file->ReadMatrix();
        if (!record) {
            // Only a clean end of file completes the template.
            return file->LastReadStatus() == MatrixReadStatus::EndOfFile;
        }
        if (!IsToken(record.get())) {
            return false;
        }
        const std::string token = TokenText(*record);
        // A header restarts the class list. The first class after it fixes k, and later classes
        // must match that k.
        if (EqualsNoCase(token, "NEW:MQDF") || EqualsNoCase(token, "NEW:RLDA_PLUS_MQDF")) {
            m_classes.clear();
            m_labels.clear();
            m_haveHeader = true;
        } else if (!token.empty() && token[0] == '+') {
            if (!m_haveHeader) {
                return false;
            }
            // Each array straight into the arena, its shape noted on the way.
            int32_t rows = 0, cols = 0;
            // Records each array's shape and gives ReadDoubles room for r·c doubles in the arena.
            // The product is taken in 64 bits, so a large r·c cannot wrap in int32.
            auto place = [this, &rows, &cols](int32_t r, int32_t c) {
                rows = r;
                cols = c;
                return m_arena.Allocate(static_cast<size_t>(static_cast<int64_t>(r) * c));
            };
            ClassModel model;
            double* array = nullptr;
            auto readArray = [&file, &place, &array, &rows, &cols] {
                // Reset before each read, so a read that never calls place leaves no pointer from
                // the previous array.
                array = nullptr;
                return file->ReadDoubles([&](int32_t r, int32_t c) { return array = place(r, c); });
            };
            // Every class must fit the quadratic form: the mean one column of
            // k (the same k for all), the eigenvectors m rows of k, one weight
            // per eigenvector, and a positive finite δ.
            if (!readArray() || cols != 1 || rows == 0 || (!m_classes.empty() && rows != m_dim)) {
                return false;
            }
            model.mean = array;
            // k comes from the mean. For example, a 160×1 mean and 40×160 eigenvectors give m =
            // 40, and the weights must then hold 40 doubles in any shape, 40×1 or 1×40 alike.
            const int64_t k = rows;
            if (!readArray() || cols != k) {
                return false;
            }
            model.eigenvectors = array;
            model.m = rows;
            if (!readArray() || static_cast<int64_t>(rows) * cols != model.m) {
                return false;
            }
            model.weights = array;
            // δ and c are stored as arrays, and only their first double is used, so any non-empty
            // shape passes.
            if (!readArray() || static_cast<int64_t>(rows) * cols == 0) {
                return false;
            }
            model.delta = array[0];
            if (!readArray() || static_cast<int64_t>(rows) * cols == 0) {
                return false;
            }
            model.c = array[0];
            // Written as !(delta > 0) so that a NaN δ fails as well as zero or a negative value.
            if (!(model.delta > 0) || !std::isfinite(model.delta) || !std::isfinite(model.c)) {
                return false;
            }
            m_dim = k;
            m_classes.push_back(std::move(model));
            m_labels.push_back(token.substr(1));
        } else if (!token.empty() && token[0] == '-' && token.size() >= 2) {
            // OR-ing 0x20 lower-cases an ASCII letter, so "-F" and "-f" both select the extractor.
            // Only the second character is looked at, except for "-TRS".
            const char option = static_cast<char>(token[1] | 0x20);
            std::string name;
            switch (option) {
                case 'f':
                    if (!nextToken(name)) {
                        return false;
                    }
                    m_pipeline.extractor = CreateFeatureExtractor(name);
                    break;
                case 'n':
                    if (!nextToken(name)) {
                        return false;
                    }
                    m_pipeline.normalizer = CreateNormalizer(name);
                    break;
                case 's':
                    if (!nextToken(name)) {
                        return false;
                    }
                    m_pipeline.distance = CreateDistanceMeasurer(name);
                    m_pipeline.unitLength = EqualsNoCase(name, "Cos");
                    break;
                case 't':
                    // Other "-t…" tokens are ignored, and no matrix is consumed for them.
                    if (EqualsNoCase(token, "-TRS")) {
                        OCRMatrixPtr projection = file->ReadMatrix();
                        if (!projection || !MatrixToDouble(&projection) ||
                            projection->Count() == 0) {
                            return false;
                        }
                        m_pipeline.projection = std::move(projection);
                    }
                    break;
                // Unknown options are ignored, as are tokens starting with neither '+' nor '-'.
                default:
                    break;
            }
        }
    }
}

// Returns (‖y−μ‖² + Σ w_j (e_j·(y−μ))²) / δ + c and leaves y−μ in d. Example: k = 2, y−μ = (3, 4),
// one eigenvector (1, 0) with weight −0.5, δ = 2, c = 1 gives (25 − 4.5) / 2 + 1 = 11.25.
double COCRMQDF::Discriminant(const ClassModel& model, const double* y, double* d) const {
    const int64_t k = m_dim;
    const double* mean = model.mean;
    double norm2 = 0;
    for (int64_t i = 0; i < k; ++i) {
        d[i] = y[i] - mean[i];
        norm2 += d[i] * d[i];
    }
    const double* eig = model.eigenvectors;
    const double* w = model.weights;
    double q = norm2;
    // The projections on four eigenvectors at a time; q takes the terms in
    // eigenvector order, so the value is the plain loops' to the bit.
    for (int32_t j = 0; j < model.m; j += 4) {
        // The last group may be short: m = 6 gives groups of 4 and 2 rows.
        const int64_t rows = std::min<int64_t>(4, model.m - j);
        double p[4];
        RowDotProducts(eig + static_cast<int64_t>(j) * k, rows, k, d, p);
        for (int64_t t = 0; t < rows; ++t) {
            q += w[j + t] * p[t] * p[t];
        }
    }
    return q / model.delta + model.c;
}

// Touches one address per 8 doubles of the mean and of the m × k eigenvectors. The weights are not
// fetched.
void COCRMQDF::Prefetch(const ClassModel& model) const {
    const auto prefetch = [](const double* p, int64_t count) {
        for (int64_t i = 0; i < count; i += 8) {  // one 64-byte line per step
            __builtin_prefetch(p + i);
        }
    };
    prefetch(model.mean, m_dim);
    prefetch(model.eigenvectors, model.m * m_dim);
}

bool COCRMQDF::Recognize(const uint8_t* pixels, int width, int height, int n,
                         std::vector<OcrCandidate>& out) {
    out.clear();
    if (!m_pipeline.Complete() || m_classes.empty()) {
        return false;
    }
    // An n below 1 is treated as 1.
    n = std::max(1, n);
    OCRMatrixPtr y = m_pipeline.Build(pixels, width, height);
    const int64_t k = m_dim;
    // The feature vector must have exactly k elements, because the means and Discriminant read k
    // doubles.
    if (!y || y->Count() != k) {
        return false;
    }
    const double* yv = y->As<double>();
    // Coarse stage: the M nearest means. Equal distances keep the class met
    // first.
    CNearestSet coarse(static_cast<size_t>(std::max(20, n)));
    // A size equal to the class count tells which structure Load filled. If neither matches,
    // nothing is offered and Recognize returns false.
    if (m_meanTable.Size() == m_classes.size()) {
        m_meanTable.OfferL2(yv, coarse);
    } else if (m_meanMatrices.size() == m_classes.size()) {
        for (size_t i = 0; i < m_classes.size(); ++i) {
            double d0 = 0;
            // A measurer result other than 0 leaves that class out of the coarse stage.
            if (m_pipeline.distance->Measure(m_meanMatrices[i], *y, d0) == 0) {
                coarse.Offer(d0, static_cast<uint32_t>(i));
            }
        }
    }
    // Fine stage: the quadratic discriminant of the kept classes, ordered by
    // it; of two equal values the one of the nearer mean stays.
    // The kept classes lie anywhere in tens of megabytes: the next one's
    // mean and eigenvectors are fetched while this one is rated.
    std::vector<double> scratch(static_cast<size_t>(k));
    std::vector<RankedClass> fine;
    fine.reserve(coarse.Items().size());
    const std::vector<RankedClass>& kept = coarse.Items();
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i + 1 < kept.size()) {
            Prefetch(m_classes[kept[i + 1].index]);
        }
        const double g = Discriminant(m_classes[kept[i].index], yv, scratch.data());
        // A non-finite rating drops the class. The equal-value check is a linear search over fine,
        // whose length is at most the coarse set's size.
        if (!std::isfinite(g) || std::any_of(fine.begin(), fine.end(), [g](const RankedClass& f) {
                return f.distance == g;
            })) {
            continue;
        }
        fine.push_back({g, kept[i].index});
    }
    std::stable_sort(fine.begin(), fine.end(), [](const RankedClass& a, const RankedClass& b) {
        return a.distance < b.distance;
    });
    for (const RankedClass& f : fine) {
        if (static_cast<int>(out.size()) >= n) {
            break;
        }
        out.push_back({m_labels[f.index], f.distance});
    }
    return !out.empty();
}

}  // namespace velmora
