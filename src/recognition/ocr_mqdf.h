#pragma once

#include <string>
#include <vector>

#include "recognition/mean_table.h"
#include "recognition/ocr_interface.h"

namespace velmora {

// Two-stage classifier: the nearest class means by the template's distance,
// then the modified quadratic discriminant over those few classes.
class COCRMQDF : public COCRInterface {
public:
    ~COCRMQDF() override { Unload(); }
    bool Load(const std::string& path) override;
    void Unload() override;
    bool Recognize(const uint8_t* pixels, int width, int height, int n,
                   std::vector<OcrCandidate>& out) override;

    size_t ClassCount() const { return m_classes.size(); }

private:
    struct ClassModel {
        OCRMatrixPtr mean;          // k × 1 doubles
        OCRMatrixPtr eigenvectors;  // m × k doubles, one per row
        OCRMatrixPtr weights;       // m doubles
        double delta = 1.0;
        double c = 0.0;
    };

    bool LoadRecords(const std::string& path);
    // The quadratic form of one class for the vector y (k doubles); `d` is
    // scratch space of k doubles.
    double Discriminant(const ClassModel& model, const double* y, double* d) const;

    CFeaturePipeline m_pipeline;
    std::vector<ClassModel> m_classes;
    std::vector<std::string> m_labels;
    // The means again, laid out for the coarse stage under "L2"; empty for
    // the other distances, which go through the measurer one class at a time.
    CMeanTable m_meanTable;
    bool m_haveHeader = false;
};

}  // namespace velmora
