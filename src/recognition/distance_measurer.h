#pragma once

#include <memory>
#include <string_view>

#include "recognition/ocr_matrix.h"

namespace velmora {

// Distance between a stored vector (first operand) and a feature vector.
class CDistanceMeasurer {
public:
    virtual ~CDistanceMeasurer() = default;
    // 0 on success; 1 when the operands differ in shape or lack elements
    // (distance left untouched).
    virtual int Measure(const OCRMatrix& a, const OCRMatrix& b, double& distance) const = 0;
};

// Σ |aᵢ − bᵢ|
class CCityDistanceMeasurerImp : public CDistanceMeasurer {
public:
    int Measure(const OCRMatrix& a, const OCRMatrix& b, double& distance) const override;
};

// Σ (aᵢ − bᵢ)², no square root
class CL2DistanceMeasurerImp : public CDistanceMeasurer {
public:
    int Measure(const OCRMatrix& a, const OCRMatrix& b, double& distance) const override;
};

// 1 − Σ aᵢ·bᵢ, meant for unit-length vectors
class CCosineDistanceMeasurerImp : public CDistanceMeasurer {
public:
    int Measure(const OCRMatrix& a, const OCRMatrix& b, double& distance) const override;
};

// "City", "L2", "Cos" (any case); null for any other name.
std::unique_ptr<CDistanceMeasurer> CreateDistanceMeasurer(std::string_view name);

}  // namespace velmora
