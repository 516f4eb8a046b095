#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "recognition/ocr_matrix.h"

namespace velmora {

// Turns a normalized character image into a feature matrix. The base class
// is the "None" extractor: the feature is the image itself.
class CFeatureExtractor {
public:
    virtual ~CFeatureExtractor() = default;
    // The second argument is reserved and ignored. Null on a bad input.
    virtual OCRMatrixPtr Extract(const OCRMatrix& image, const void* reserved) const;
};

// "GRA": Sobel gradients decomposed into 8 directions, spread over an 8 × 8
// grid; 1 × 512 float, ordered cell row, cell column, direction.
class CGradientFeatureExtractorImp : public CFeatureExtractor {
public:
    OCRMatrixPtr Extract(const OCRMatrix& image, const void* reserved) const override;

private:
    int m_gridRows = 8;
    int m_gridCols = 8;
    int m_directions = 8;
};

// Builds the extractor a template names (None, GRA, GAB, GBF, PPF, CCF, HVH,
// StrokePos, CrossLine, any case); null for an unknown name.
std::unique_ptr<CFeatureExtractor> CreateFeatureExtractor(std::string_view name);

}  // namespace velmora
