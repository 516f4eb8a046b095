#pragma once

#include <string>
#include <vector>

#include "recognition/double_arena.h"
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
    // The arrays live in m_arena.
    struct ClassModel {
        const double* mean = nullptr;          // k doubles
        const double* eigenvectors = nullptr;  // m × k doubles, one per row
        const double* weights = nullptr;       // m doubles
        int32_t m = 0;
        double delta = 1.0;
        double c = 0.0;
    };

    bool LoadRecords(const std::string& path);
    // The quadratic form of one class for the vector y (k doubles); `d` is
    // scratch space of k doubles.
    double Discriminant(const ClassModel& model, const double* y, double* d) const;
    // Asks the processor to bring the class's arrays into its cache.
    void Prefetch(const ClassModel& model) const;

    CFeaturePipeline m_pipeline;
    // Every class record's doubles, allocated in large blocks: loading is
    // mostly allocation and first touch of memory otherwise.
    CDoubleArena m_arena;
    std::vector<ClassModel> m_classes;
    int64_t m_dim = 0;  // k, the length of every mean
    std::vector<std::string> m_labels;
    // The means again, laid out for the coarse stage under "L2"; empty for
    // the other distances, which go through the measurer one class at a time.
    CMeanTable m_meanTable;
    std::vector<OCRMatrix> m_meanMatrices;  // for the other distances
    bool m_haveHeader = false;
};

}  // namespace velmora
