/*
 * Provides three distance measures between matrices of equal rows and columns: the sum of absolute
 * differences, the sum of squared differences, and one minus the dot product. A factory picks one
 * by name. All three share one element-wise accumulation that reads each operand with its own
 * element type.
 */
#include "recognition/distance_measurer.h"

#include <cmath>

#include "recognition/file_operator.h"

namespace velmora {

namespace {

bool SameShape(const OCRMatrix& a, const OCRMatrix& b) {
    // Each operand is read with its own element type: reading the second with
    // the first one's type would run past a smaller element buffer.
    return a.rows == b.rows && a.cols == b.cols && a.HasStorage() && b.HasStorage();
}

template <typename Op>
double Accumulate(const OCRMatrix& a, const OCRMatrix& b, Op op) {
    const int64_t n = a.Count();
    double sum = 0.0;
    // When both are double the buffers are read directly; otherwise each element goes through
    // MatrixValue, which lets mixed types be compared.
    if (a.type == kOcrDouble && b.type == kOcrDouble) {
        const double* pa = a.As<double>();
        const double* pb = b.As<double>();
        for (int64_t i = 0; i < n; ++i) {
            sum += op(pa[i], pb[i]);
        }
        return sum;
    }
    for (int64_t i = 0; i < n; ++i) {
        sum += op(MatrixValue(a, i), MatrixValue(b, i));
    }
    return sum;
}

}  // namespace

int CCityDistanceMeasurerImp::Measure(const OCRMatrix& a, const OCRMatrix& b,
                                      double& distance) const {
    if (!SameShape(a, b)) {
        return 1;
    }
    distance = Accumulate(a, b, [](double x, double y) { return std::fabs(x - y); });
    return 0;
}

int CL2DistanceMeasurerImp::Measure(const OCRMatrix& a, const OCRMatrix& b,
                                    double& distance) const {
    if (!SameShape(a, b)) {
        return 1;
    }
    distance = Accumulate(a, b, [](double x, double y) { return (x - y) * (x - y); });
    // For example, (1, 2) against (3, 2) gives 4, not 2.
    return 0;
}

int CCosineDistanceMeasurerImp::Measure(const OCRMatrix& a, const OCRMatrix& b,
                                        double& distance) const {
    if (!SameShape(a, b)) {
        return 1;
    }
    // For example, unit vectors (0.6, 0.8) and (0.8, 0.6) have a dot product of 0.96, giving 0.04;
    // identical unit vectors give 0.
    distance = 1.0 - Accumulate(a, b, [](double x, double y) { return x * y; });
    return 0;
}

std::unique_ptr<CDistanceMeasurer> CreateDistanceMeasurer(std::string_view name) {
    if (EqualsNoCase(name, "City")) {
        return std::make_unique<CCityDistanceMeasurerImp>();
    }
    if (EqualsNoCase(name, "L2")) {
        return std::make_unique<CL2DistanceMeasurerImp>();
    }
    if (EqualsNoCase(name, "Cos")) {
        return std::make_unique<CCosineDistanceMeasurerImp>();
    }
    return nullptr;
}

}  // namespace velmora
