/*
 * Holds the base extractor, which hands back a copy of the image as its feature, and the factory
 * that maps a template's extractor name to a subclass instance.
 */
#include "recognition/feature_extractor.h"

#include "recognition/file_operator.h"

namespace velmora {

OCRMatrixPtr CFeatureExtractor::Extract(const OCRMatrix& image, const void*) const {
    if (!image.HasStorage()) {
        return nullptr;
    }
    return CloneMatrix(image);
}

// Tests run in order and ignore case; None and CrossLine must match the whole name, the others
// only a prefix, so a name like GRA:0.5 or GAB:4:2:8 reaches its constructor whole, while PPF, CCF
// and StrokePos ignore whatever follows.
std::unique_ptr<CFeatureExtractor> CreateFeatureExtractor(std::string_view name) {
    if (EqualsNoCase(name, "None")) {
        return std::make_unique<CFeatureExtractor>();
    }
    if (StartsWithNoCase(name, "GRA")) {
        return std::make_unique<CGradientFeatureExtractorImp>(name);
    }
    if (StartsWithNoCase(name, "GAB")) {
        return std::make_unique<CGaborMagFeatureExtractorImp>(std::string(name));
    }
    if (StartsWithNoCase(name, "GBF")) {
        return std::make_unique<CGaborBFeatureExtractorImp>(std::string(name));
    }
    if (StartsWithNoCase(name, "PPF")) {
        return std::make_unique<CPeripheralFeatureExtractorImp>();
    }
    if (StartsWithNoCase(name, "CCF")) {
        return std::make_unique<CCICLPFFeatureExtractorImp>();
    }
    if (StartsWithNoCase(name, "HVH")) {
        return std::make_unique<CHVHistogramsFeatureExtractorImp>(std::string(name));
    }
    if (StartsWithNoCase(name, "StrokePos")) {
        return std::make_unique<CStrokePosFeatureExtractorImp>();
    }
    if (EqualsNoCase(name, "CrossLine")) {
        return std::make_unique<CCrossLineFeatureExtractor>();
    }
    return nullptr;
}

}  // namespace velmora
