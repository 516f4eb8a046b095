#include "recognition/ocr_mqdf.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <map>
#include <new>

#include "recognition/file_operator.h"

namespace velmora {

namespace {

// A record converted to doubles with at least one element, or null.
OCRMatrixPtr AsDoubleRecord(OCRMatrixPtr m) {
    if (!m || !MatrixToDouble(&m) || m->Count() == 0) {
        return nullptr;
    }
    return m;
}

}  // namespace

void COCRMQDF::Unload() {
    m_pipeline.Reset();
    m_classes.clear();
    m_labels.clear();
    m_haveHeader = false;
}

bool COCRMQDF::Load(const std::string& path) {
    Unload();
    try {
        if (LoadRecords(path)) {
            return true;
        }
    } catch (const std::bad_alloc&) {
        std::fputs("Can't allocate enough memory\n", stdout);
    }
    Unload();
    return false;
}

bool COCRMQDF::LoadRecords(const std::string& path) {
    std::unique_ptr<CFileOperator> file = CreateFileOperator("Cmm");
    if (!file || file->Open(path, false) != 0) {
        return false;
    }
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
        if (EqualsNoCase(token, "NEW:MQDF") || EqualsNoCase(token, "NEW:RLDA_PLUS_MQDF")) {
            m_classes.clear();
            m_labels.clear();
            m_haveHeader = true;
        } else if (!token.empty() && token[0] == '+') {
            if (!m_haveHeader) {
                return false;
            }
            ClassModel model;
            model.mean = AsDoubleRecord(file->ReadMatrix());
            model.eigenvectors = file->ReadMatrix();
            model.weights = file->ReadMatrix();
            OCRMatrixPtr delta = AsDoubleRecord(file->ReadMatrix());
            OCRMatrixPtr c = AsDoubleRecord(file->ReadMatrix());
            if (!model.mean || !model.eigenvectors || !model.weights || !delta || !c ||
                !MatrixToDouble(&model.eigenvectors) || !MatrixToDouble(&model.weights)) {
                return false;
            }
            // Every class must fit the quadratic form: the mean one column of
            // k, the eigenvectors m rows of k, one weight per eigenvector, and
            // a positive finite δ.
            const int64_t k = model.mean->Count();
            model.delta = delta->As<double>()[0];
            model.c = c->As<double>()[0];
            if (model.mean->cols != 1 || model.eigenvectors->cols != k ||
                model.weights->Count() != model.eigenvectors->rows ||
                (!m_classes.empty() && m_classes.front().mean->rows != k) ||
                !(model.delta > 0) || !std::isfinite(model.delta) || !std::isfinite(model.c)) {
                return false;
            }
            if (model.eigenvectors->rows == 0) {
                model.eigenvectors->cols = static_cast<int32_t>(k);
            }
            m_classes.push_back(std::move(model));
            m_labels.push_back(token.substr(1));
        } else if (!token.empty() && token[0] == '-' && token.size() >= 2) {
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
                if (EqualsNoCase(token, "-TRS")) {
                    OCRMatrixPtr projection = file->ReadMatrix();
                    if (!projection || !MatrixToDouble(&projection) || projection->Count() == 0) {
                        return false;
                    }
                    m_pipeline.projection = std::move(projection);
                }
                break;
            default:
                break;
            }
        }
    }
}

double COCRMQDF::Discriminant(const ClassModel& model, const double* y) const {
    const int64_t k = model.mean->rows;
    const double* mean = model.mean->As<double>();
    std::vector<double> d(static_cast<size_t>(k));
    double norm2 = 0;
    for (int64_t i = 0; i < k; ++i) {
        d[i] = y[i] - mean[i];
        norm2 += d[i] * d[i];
    }
    const double* eig = model.eigenvectors->As<double>();
    const double* w = model.weights->As<double>();
    double q = norm2;
    for (int32_t j = 0; j < model.eigenvectors->rows; ++j) {
        const double* row = eig + static_cast<int64_t>(j) * k;
        double p = 0;
        for (int64_t i = 0; i < k; ++i) {
            p += row[i] * d[i];
        }
        q += w[j] * p * p;
    }
    return q / model.delta + model.c;
}

bool COCRMQDF::Recognize(const uint8_t* pixels, int width, int height, int n,
                         std::vector<OcrCandidate>& out) {
    out.clear();
    if (!m_pipeline.Complete() || m_classes.empty()) {
        return false;
    }
    n = std::max(1, n);
    OCRMatrixPtr y = m_pipeline.Build(pixels, width, height);
    if (!y || y->Count() != m_classes.front().mean->rows) {
        return false;
    }
    // Coarse stage: the M nearest means. Equal distances keep the class met
    // first, as a map key can only be held once.
    const size_t keep = static_cast<size_t>(std::max(20, n));
    std::map<double, size_t> coarse;
    // With the squared Euclidean distance a class can be dropped as soon as
    // its partial sum reaches the largest distance held: it could never be
    // inserted. Same result as measuring it in full, a fraction of the work.
    const bool l2 = dynamic_cast<const CL2DistanceMeasurerImp*>(m_pipeline.distance.get()) != nullptr;
    const double* yv = y->As<double>();
    const int64_t k = y->Count();
    for (size_t i = 0; i < m_classes.size(); ++i) {
        double d0 = 0;
        if (l2) {
            const double bound = coarse.size() < keep ? HUGE_VAL : std::prev(coarse.end())->first;
            const double* mean = m_classes[i].mean->As<double>();
            int64_t j = 0;
            for (; j < k && d0 < bound; ++j) {
                const double diff = mean[j] - yv[j];
                d0 += diff * diff;
            }
            if (j < k) {
                continue;
            }
        } else if (m_pipeline.distance->Measure(*m_classes[i].mean, *y, d0) != 0) {
            continue;
        }
        if (!std::isfinite(d0) || coarse.count(d0)) {
            continue;
        }
        if (coarse.size() < keep) {
            coarse.emplace(d0, i);
        } else if (std::prev(coarse.end())->first > d0) {
            coarse.erase(std::prev(coarse.end()));
            coarse.emplace(d0, i);
        }
    }
    // Fine stage: the quadratic discriminant of the kept classes.
    std::map<double, size_t> fine;
    for (const auto& [d0, index] : coarse) {
        const double g = Discriminant(m_classes[index], y->As<double>());
        if (std::isfinite(g)) {
            fine.emplace(g, index);
        }
    }
    for (const auto& [g, index] : fine) {
        if (static_cast<int>(out.size()) >= n) {
            break;
        }
        out.push_back({m_labels[index], g});
    }
    return !out.empty();
}

}  // namespace velmora
