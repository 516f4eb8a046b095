/*
 * Turns a byte image into a 4×64 integer feature of stroke directions. Each row of the feature is
 * one of four orientations and each column one cell of an 8×8 grid. The image is padded, thinned
 * and stepped by the image processor, then cropped back. For each skeleton pixel, run lengths in
 * four orientations are measured on the unthinned input.
 */
#include <algorithm>
#include <array>

#include <opencv2/core.hpp>

#include "recognition/feature_extractor.h"
#include "recognition/image_processor.h"

namespace velmora {

OCRMatrixPtr CCICLPFFeatureExtractorImp::Extract(const OCRMatrix& image, const void*) const {
    if (image.type != kOcrByte || !image.HasStorage()) {
        return nullptr;
    }
    const int H = image.rows, W = image.cols;
    OCRMatrixPtr out = CreateMatrix(kOcrInt, 4, 64);
    if (!out || H == 0 || W == 0) {
        return out;
    }
    const cv::Mat input = MatrixAsMat(image);
    cv::Mat padded;
    // The one-pixel zero border is cropped off again below, so skeleton pixel (r, c) lines up with
    // input pixel (r, c) for RunLength.
    cv::copyMakeBorder(input, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat skeleton = m_processor.Thin(padded);
    m_processor.RemoveSteps(skeleton, padded);
    skeleton = skeleton(cv::Rect(1, 1, W, H));

    const int ch = H / 8, cw = W / 8;
    int32_t* counts = out->As<int32_t>();
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c) {
            // Cells are H/8 by W/8 rounded down, so rows and columns past the eighth cell are
            // skipped, and an image under 8 pixels high or wide counts nothing.
            if (!skeleton.at<uint8_t>(r, c) || ch == 0 || cw == 0 || r / ch >= 8 || c / cw >= 8) {
                continue;
            }
            std::array<int, 4> runs{};
            for (int o = 0; o < 4; ++o) {
                runs[o] = CImageProcessor::RunLength(input, r, c, o);
            }
            const int best =
                static_cast<int>(std::max_element(runs.begin(), runs.end()) - runs.begin());
            if (runs[best] < m_minLineLength) {
                continue;
            }
            const int cell = (r / ch) * 8 + c / cw;
            counts[best * 64 + cell] += 1;
            // A near-tie also counts the runner-up. With runs {5,7,7,2} and minimum 3, best is 1
            // (max_element takes the first maximum), second is 2 (7 ≥ 6), and both add one to the
            // cell.
            int second = -1;
            for (int o = 0; o < 4; ++o) {
                if (o != best && (second < 0 || runs[o] > runs[second])) second = o;
            }
            if (runs[second] >= m_minLineLength && runs[second] >= runs[best] - 1) {
                counts[second * 64 + cell] += 1;
            }
        }
    }
    return out;
}

}  // namespace velmora
