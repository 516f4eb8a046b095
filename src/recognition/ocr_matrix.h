#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

namespace velmora {

// Element type codes of the recogniser's matrices, as stored in the template.
enum OCRMatrixType : int32_t {
    kOcrByte = 1,
    kOcrInt = 2,
    kOcrInt32 = 3,  // handled exactly like kOcrInt
    kOcrFloat = 4,
    kOcrDouble = 5,
};

// The recogniser's only data container, in memory and in the template file.
// Element bytes are row-major; a type code outside 1..5 has no storage.
struct OCRMatrix {
    int32_t type = 0;
    int32_t rows = 0;
    int32_t cols = 0;
    std::vector<unsigned char> data;

    int64_t Count() const { return static_cast<int64_t>(rows) * cols; }
    bool HasStorage() const;

    template <typename T>
    T* As() {
        return reinterpret_cast<T*>(data.data());
    }
    template <typename T>
    const T* As() const {
        return reinterpret_cast<const T*>(data.data());
    }
};

using OCRMatrixPtr = std::unique_ptr<OCRMatrix>;

// Bytes per element: 1, 4 or 8; 0 for a code without storage.
int OcrElementSize(int32_t type);

// Largest element storage the engine allocates for one matrix (bytes); the
// byte count must also fit a signed 32-bit size.
constexpr int64_t kOcrMaxMatrixBytes = 0x7fffffff;

// Zero-filled matrix; null for negative sizes or a byte count past 32 bits.
OCRMatrixPtr CreateMatrix(int32_t type, int32_t rows, int32_t cols);
OCRMatrixPtr CloneMatrix(const OCRMatrix& m);

// Replaces *m by a double matrix of the same shape. False (unchanged) for a
// matrix without storage.
bool MatrixToDouble(OCRMatrixPtr* m);

// Element i read as double, whatever the type (bounds are the caller's).
double MatrixValue(const OCRMatrix& m, int64_t i);

// Keeps the elements and sets rows = newRows; false when not divisible.
bool ReshapeMatrix(OCRMatrix* m, int32_t newRows);

// a·b for two double matrices with a.cols == b.rows, else null.
OCRMatrixPtr MultiplyMatrices(const OCRMatrix& a, const OCRMatrix& b);
// out[r] = row r of the `rows` × `n` row-major doubles at `a` times v, each
// sum taking its products in element order, as a plain loop does.
void RowDotProducts(const double* a, int64_t rows, int64_t n, const double* v, double* out);

// Zeroes dst, then copies the byte matrix src into it at (dstRow, dstCol).
// False when the types are not bytes or src does not fit.
bool PasteMatrixInto(const OCRMatrix& src, OCRMatrix& dst, int32_t dstRow, int32_t dstCol);

// A cv::Mat header over the matrix's storage (no copy); empty when the
// matrix has none.
cv::Mat MatrixAsMat(OCRMatrix& m);
cv::Mat MatrixAsMat(const OCRMatrix& m);
// A new matrix holding a copy of a 1-channel 8U, 32S, 32F or 64F cv::Mat.
OCRMatrixPtr MatrixFromMat(const cv::Mat& mat);

// Bounding box of the non-zero pixels of a 1-channel image; empty if none.
cv::Rect InkBoundingBox(const cv::Mat& image);

}  // namespace velmora
