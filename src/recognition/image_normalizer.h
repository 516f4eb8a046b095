#pragma once

#include <memory>
#include <string_view>

#include "recognition/ocr_matrix.h"

namespace velmora {

// Side of the normalized character image.
constexpr int kOcrNormSize = 64;

// Turns a character's byte image (0 background, non-zero ink) into a
// kOcrNormSize × kOcrNormSize byte image.
class CImageNormalizer {
public:
    virtual ~CImageNormalizer() = default;
    // Null when the input is not a byte matrix with storage.
    virtual OCRMatrixPtr Normalize(const OCRMatrix& image) const = 0;
};

// "LN": the ink's bounding box made square about its centre, scaled to the
// normalized size, strokes brought to a common brightness.
class CLinearNormalizerImp : public CImageNormalizer {
public:
    OCRMatrixPtr Normalize(const OCRMatrix& image) const override;
};

// "BI": bi-moment normalization — each axis is mapped by a quadratic that
// sends the centroid to the middle and the 2σ bounds on either side to the
// edges.
class CBiMomentNormalizerImp : public CImageNormalizer {
public:
    OCRMatrixPtr Normalize(const OCRMatrix& image) const override;

protected:
    struct AxisBounds {
        double low, centre, high;
    };
    // The moments and bounds of both axes; false for an image without ink.
    static bool Bounds(const cv::Mat& image, AxisBounds& x, AxisBounds& y);
    // Resamples the image through the two per-axis maps (output coordinate
    // 0..1 to source coordinate).
    static OCRMatrixPtr Resample(const cv::Mat& image, const cv::Mat& mapX, const cv::Mat& mapY);
};

// "B2": the same moments and bounds, mapped piecewise linearly (low to 0,
// centroid to 0.5, high to 1) instead of by a quadratic.
class CB2MomentNormalizerImp : public CBiMomentNormalizerImp {
public:
    OCRMatrixPtr Normalize(const OCRMatrix& image) const override;
};

// "LN", "BI", "B2" by their first two bytes, any case; null otherwise.
std::unique_ptr<CImageNormalizer> CreateNormalizer(std::string_view name);

}  // namespace velmora
