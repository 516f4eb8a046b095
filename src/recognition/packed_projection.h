#pragma once

#include <cstddef>
#include <vector>

#include "recognition/ocr_matrix.h"

namespace velmora {

// A projection matrix laid out for multiplying it by one column: rows in
// bands of kBand, within a band column-major, so that one packed instruction
// advances several rows' sums at once. Each row's sum still adds its
// products in column order, so the result is MultiplyMatrices' to the bit.
class CPackedProjection {
public:
    static constexpr int kBand = 16;

    // Copies a double matrix; false (and empty) for anything else.
    bool Assign(const OCRMatrix& projection);
    void Clear();
    bool Empty() const { return m_rows == 0; }
    int Rows() const { return m_rows; }
    int Cols() const { return m_cols; }
    // The matrix this was made from, to tell a stale copy.
    const OCRMatrix* Source() const { return m_source; }

    // out (Rows() doubles) = projection · v (Cols() doubles).
    void Apply(const double* v, double* out) const;

private:
    std::vector<double> m_packed;  // bands × cols × kBand, rows past the end 0
    int m_rows = 0;
    int m_cols = 0;
    const OCRMatrix* m_source = nullptr;
};

}  // namespace velmora
