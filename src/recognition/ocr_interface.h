#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recognition/distance_measurer.h"
#include "recognition/feature_extractor.h"
#include "recognition/image_normalizer.h"
#include "recognition/ocr_matrix.h"
#include "recognition/packed_projection.h"

namespace velmora {

// One ranked answer of the classifier: the template's label (two GBK bytes
// in practice) and its distance.
struct OcrCandidate {
    std::string label;
    double distance = 0.0;
};

// A character classifier built from a template file.
class COCRInterface {
public:
    virtual ~COCRInterface() = default;
    // Reads the template; false when it is unusable.
    virtual bool Load(const std::string& path) = 0;
    // Releases every model and name-built object.
    virtual void Unload() = 0;
    // Rates one character image: width·height bytes, row-major, 0 background,
    // non-zero ink. Fills `out` with at most max(1, n) candidates, best
    // first. False when there is no ink, the template lacks a normalizer,
    // extractor or distance, or nothing could be rated; `out` is then empty.
    virtual bool Recognize(const uint8_t* pixels, int width, int height, int n,
                           std::vector<OcrCandidate>& out) = 0;
    // The same for a continuous 1-channel byte image.
    bool Recognize(const cv::Mat& image, int n, std::vector<OcrCandidate>& out);
};

// Normalizer, extractor, optional projection and unit-length flag: the path
// from a character image to the vector a template's models are compared
// with. The training tool builds its vectors through this same object.
struct CFeaturePipeline {
    std::unique_ptr<CImageNormalizer> normalizer;
    std::unique_ptr<CFeatureExtractor> extractor;
    std::unique_ptr<CDistanceMeasurer> distance;
    OCRMatrixPtr projection;  // k × d doubles, or null
    bool unitLength = false;
    // The projection laid out for speed; used while it was made from the
    // current projection.
    CPackedProjection packedProjection;

    bool Complete() const { return normalizer && extractor && distance; }
    // The feature vector of one character image (double). Null when there is
    // no ink, a part is missing, or the shapes do not fit the projection.
    OCRMatrixPtr Build(const uint8_t* pixels, int width, int height) const;
    // The unprojected feature (double), for training.
    OCRMatrixPtr RawFeature(const uint8_t* pixels, int width, int height) const;
    // Lays out the projection for speed; call once it is read.
    void PrepareProjection();
    void Reset();
};

// Largest character image Recognize accepts per side; larger ones are not
// characters and would only cost time.
constexpr int kOcrMaxCharSide = 4096;

}  // namespace velmora
