#pragma once

#include <string>
#include <vector>

#include "recognition/ocr_interface.h"

namespace velmora {

// Nearest-prototype classifier over one or more template sets, each with its
// own normalizer, features and distance; the sets' answers are merged by
// label, keeping the smaller distance.
class CFileOperator;

class COCRMultiTpl : public COCRInterface {
public:
    ~COCRMultiTpl() override { Unload(); }
    // True whenever the file could be opened: what was read before a
    // malformed record stays in use.
    bool Load(const std::string& path) override;
    void Unload() override;
    bool Recognize(const uint8_t* pixels, int width, int height, int n,
                   std::vector<OcrCandidate>& out) override;

    size_t SetCount() const { return m_sets.size(); }
    size_t PrototypeCount(size_t set) const { return m_sets.at(set).prototypes.size(); }

private:
    struct TemplateSet {
        CFeaturePipeline pipeline;
        std::vector<OCRMatrixPtr> prototypes;
        std::vector<std::string> labels;
    };

    void ReadSets(CFileOperator& file);
    std::vector<OcrCandidate> RecognizeSet(const TemplateSet& set, const uint8_t* pixels, int width,
                                           int height, int n) const;

    std::vector<TemplateSet> m_sets;
};

}  // namespace velmora
