#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <vector>

#include "recognition/image_processor.h"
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
// A name "GRA:p" raises every element to the power p (0 < p <= 1): the
// square root makes the skewed distribution of stroke energies close to
// Gaussian, which is what the quadratic class models assume. Plain "GRA"
// gives the energies themselves.
class CGradientFeatureExtractorImp : public CFeatureExtractor {
public:
    explicit CGradientFeatureExtractorImp(std::string_view name = "GRA");
    OCRMatrixPtr Extract(const OCRMatrix& image, const void* reserved) const override;

private:
    int m_gridRows = 8;
    int m_gridCols = 8;
    int m_directions = 8;
    double m_power = 1.0;
};

// Gabor filter banks: four orientations, wavelengths first..last by step
// (4, 6, 8 unless the name carries "...:first:step:last").
class CGaborExtractorBase : public CFeatureExtractor {
protected:
    explicit CGaborExtractorBase(const std::string& name);
    std::vector<int> Wavelengths() const;
    // Real response, or the magnitude of the complex response.
    cv::Mat Filter(const OCRMatrix& image, double theta, int lambda, bool magnitude) const;

    int m_gridRows = 8;
    int m_gridCols = 8;
    int m_first = 4;
    int m_step = 2;
    int m_last = 8;
};

// "GAB": pooled magnitudes; 1 × (64·4·wavelengths) float, orientation-major,
// then wavelength, then block.
class CGaborMagFeatureExtractorImp : public CGaborExtractorBase {
public:
    explicit CGaborMagFeatureExtractorImp(const std::string& name) : CGaborExtractorBase(name) {}
    OCRMatrixPtr Extract(const OCRMatrix& image, const void* reserved) const override;
};

// "GBF": the real response pooled over its positive and its negative parts;
// 1 × (64·2·4·wavelengths) float.
class CGaborBFeatureExtractorImp : public CGaborExtractorBase {
public:
    explicit CGaborBFeatureExtractorImp(const std::string& name) : CGaborExtractorBase(name) {}
    OCRMatrixPtr Extract(const OCRMatrix& image, const void* reserved) const override;
};

// "PPF": first and second background runs from each side, in 8 bands;
// 2 × 32 int (left, bottom, right, top per row).
class CPeripheralFeatureExtractorImp : public CFeatureExtractor {
public:
    OCRMatrixPtr Extract(const OCRMatrix& image, const void* reserved) const override;

private:
    int m_rowBands = 8;
    int m_colBands = 8;
};

// "CCF": skeleton pixels marked by the orientation of the longest ink line
// through them; 4 × 64 int counts over an 8 × 8 grid.
class CCICLPFFeatureExtractorImp : public CFeatureExtractor {
public:
    OCRMatrixPtr Extract(const OCRMatrix& image, const void* reserved) const override;

private:
    int m_minLineLength = 3;
    int m_gridRows = 8;
    int m_gridCols = 8;
    CImageProcessor m_processor;
};

// "HVH...": spectra of the column and row sums. "HVH" and "HVH0" give a
// 2 × (Pw + Ph) float of real and imaginary parts; other names magnitudes.
class CHVHistogramsFeatureExtractorImp : public CFeatureExtractor {
public:
    explicit CHVHistogramsFeatureExtractorImp(std::string name);
    OCRMatrixPtr Extract(const OCRMatrix& image, const void* reserved) const override;

private:
    std::string m_name;
};

// "StrokePos": centroids of the first two ink runs from both ends of every
// row and column; 1 × (4H + 4W) float.
class CStrokePosFeatureExtractorImp : public CFeatureExtractor {
public:
    OCRMatrixPtr Extract(const OCRMatrix& image, const void* reserved) const override;
};

// "CrossLine": ink pixels on straight runs of at least unit·factor pixels
// in four directions, counted over an 8 × 8 grid; 1 × 256 int.
class CCrossLineFeatureExtractor : public CFeatureExtractor {
public:
    OCRMatrixPtr Extract(const OCRMatrix& image, const void* reserved) const override;

private:
    int m_unit = 1;
    int m_factor = 3;
};

// Builds the extractor a template names (None, GRA, GAB, GBF, PPF, CCF, HVH,
// StrokePos, CrossLine, any case); null for an unknown name.
std::unique_ptr<CFeatureExtractor> CreateFeatureExtractor(std::string_view name);

}  // namespace velmora
