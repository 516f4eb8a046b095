#include "recognition/feature_extractor.h"

#include "recognition/file_operator.h"

namespace velmora {

OCRMatrixPtr CFeatureExtractor::Extract(const OCRMatrix& image, const void*) const {
    if (!image.HasStorage()) {
        return nullptr;
    }
    return CloneMatrix(image);
}

std::unique_ptr<CFeatureExtractor> CreateFeatureExtractor(std::string_view name) {
    if (EqualsNoCase(name, "None")) {
        return std::make_unique<CFeatureExtractor>();
    }
    if (StartsWithNoCase(name, "GRA")) {
        return std::make_unique<CGradientFeatureExtractorImp>();
    }
    return nullptr;
}

}  // namespace velmora
