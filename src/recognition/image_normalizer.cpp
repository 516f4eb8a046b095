/*
 * Maps a byte character image onto a kOcrNormSize square, using one of three normalizers that
 * CreateNormalizer picks by name. The linear one cuts a square around the ink box, resizes it
 * bilinearly and rescales grey levels. The two moment normalizers share two steps. Bounds finds,
 * per axis, a centre and low and high limits from the ink projections. Resample warps the image
 * through per-axis coordinate maps, which are quadratic in one normalizer and two linear pieces in
 * the other.
 */
#include "recognition/image_normalizer.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "recognition/file_operator.h"

namespace velmora {

namespace {

// Brings the mean of the pixels that are at least 5 to 128. An image without
// such pixels is left as it is (there is nothing to scale by).
void ScaleIntensity(cv::Mat& image) {
    const cv::Mat strong = image >= 5;
    const int count = cv::countNonZero(strong);
    if (count == 0) {
        return;
    }
    // strong holds 255 or 0, so the AND keeps only pixels of at least 5, and their mean is at
    // least 5. With a mean of 64, grey 64 becomes 128 and grey 200 clips to 255; pixels below 5
    // are scaled as well.
    const double mean = cv::sum(image & strong)[0] / count;
    // The new value depends on the old alone: one division per grey level
    // rather than per pixel.
    uint8_t scaled[256];
    for (int v = 0; v < 256; ++v) {
        scaled[v] = static_cast<uint8_t>(std::min(255.0, std::trunc(128.0 * v / mean)));
    }
    for (int r = 0; r < image.rows; ++r) {
        uint8_t* row = image.ptr<uint8_t>(r);
        for (int c = 0; c < image.cols; ++c) {
            row[c] = scaled[row[c]];
        }
    }
}

}  // namespace

OCRMatrixPtr CLinearNormalizerImp::Normalize(const OCRMatrix& image) const {
    if (image.type != kOcrByte || !image.HasStorage()) {
        return nullptr;
    }
    const cv::Mat src = MatrixAsMat(image);
    cv::Mat out = cv::Mat::zeros(kOcrNormSize, kOcrNormSize, CV_8UC1);
    if (!src.empty()) {
        const cv::Rect box = InkBoundingBox(src);
        if (box.area() > 0) {
            int left = box.x, top = box.y, w = box.width, h = box.height;
            const int right = box.x + box.width - 1, bottom = box.y + box.height - 1;
            // The shorter side grows to the longer one around the box centre: a box over columns
            // 10..13 with height 10 gets left = trunc(12 − 5) = 7 and width 10.
            if (h > w) {
                left = static_cast<int>(std::trunc((left + right + 1) * 0.5 - h * 0.5));
                w = h;
            } else if (w > h) {
                top = static_cast<int>(std::trunc((top + bottom + 1) * 0.5 - w * 0.5));
                h = w;
            }
            // Pixels of the square outside the source stay 0.
            cv::Mat square = cv::Mat::zeros(h, w, CV_8UC1);
            const cv::Rect wanted(left, top, w, h);
            const cv::Rect inside = wanted & cv::Rect(0, 0, src.cols, src.rows);
            // Only the part of the square that lies inside the source is copied, shifted into
            // square coordinates; an empty source or a zero-area box leaves the output all zero.
            src(inside).copyTo(square(inside - wanted.tl()));
            cv::resize(square, out, out.size(), 0, 0, cv::INTER_LINEAR);
            ScaleIntensity(out);
        }
    }
    return MatrixFromMat(out);
}

bool CBiMomentNormalizerImp::Bounds(const cv::Mat& image, AxisBounds& x, AxisBounds& y) {
    cv::Mat px, py;
    cv::reduce(image, px, 0, cv::REDUCE_SUM, CV_64F);  // one row: per column
    cv::reduce(image, py, 1, cv::REDUCE_SUM, CV_64F);  // one column: per row
    const double total = cv::sum(px)[0];
    // For a blank image the callers return a fresh kOcrNormSize matrix instead of resampling.
    if (total <= 0) {
        return false;
    }
    // The centre is the ink-weighted mean of pixel centres i + 0.5. Each side's spread is the RMS
    // distance of the ink on that side, with a pixel exactly at the centre counting as high, and
    // each limit lies two spreads out, rounded.
    auto axis = [total](const double* p, int n, AxisBounds& b) {
        double centre = 0;
        for (int i = 0; i < n; ++i) {
            centre += (i + 0.5) * p[i] / total;
        }
        double lowSum = 0, lowW = 0, highSum = 0, highW = 0;
        for (int i = 0; i < n; ++i) {
            const double pos = i + 0.5, w = p[i] / total, d2 = (pos - centre) * (pos - centre);
            if (pos < centre) {
                lowSum += d2 * w;
                lowW += w;
            } else {
                highSum += d2 * w;
                highW += w;
            }
        }
        const double low = lowW > 0 ? std::sqrt(lowSum / lowW) : 0.0;
        const double high = highW > 0 ? std::sqrt(highSum / highW) : 0.0;
        b.centre = centre;
        b.low = std::round(centre - 2 * low);
        b.high = std::round(centre + 2 * high);
        // A side without spread would map a whole half onto one point.
        b.low = std::min(b.low, centre - 0.5);
        b.high = std::max(b.high, centre + 0.5);
    };
    axis(px.ptr<double>(0), px.cols, x);
    std::vector<double> rows(py.rows);
    for (int i = 0; i < py.rows; ++i) {
        rows[i] = py.at<double>(i, 0);
    }
    axis(rows.data(), py.rows, y);
    return true;
}

OCRMatrixPtr CBiMomentNormalizerImp::Resample(const cv::Mat& image, const cv::Mat& mapX,
                                              const cv::Mat& mapY) {
    cv::Mat fx(kOcrNormSize, kOcrNormSize, CV_32F), fy(kOcrNormSize, kOcrNormSize, CV_32F);
    for (int r = 0; r < kOcrNormSize; ++r) {
        for (int c = 0; c < kOcrNormSize; ++c) {
            // Source pixel centres sit at integer + 0.5 in moment coordinates.
            fx.at<float>(r, c) = mapX.at<float>(0, c) - 0.5f;
            fy.at<float>(r, c) = mapY.at<float>(0, r) - 0.5f;
        }
    }
    cv::Mat source, warped;
    image.convertTo(source, CV_32F);
    // Points outside the source read 0, and the conversion to bytes rounds and saturates.
    cv::remap(source, warped, fx, fy, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat out;
    warped.convertTo(out, CV_8U);
    return MatrixFromMat(out);
}

namespace {

// Source coordinate for every output column of one axis: inverse of
// u(t) = a·t² + b·t with u(0) = 0, u(centre − low) = 0.5, u(high − low) = 1.
cv::Mat QuadraticAxisMap(double low, double centre, double high) {
    cv::Mat map(1, kOcrNormSize, CV_32F);
    const double t1 = centre - low, t2 = high - low;
    // a and b come from u(t1) = 0.5 and u(t2) = 1. With low 0, centre 2 and high 8, a = −1/48 and
    // b = 7/24; a centre midway between the limits gives a = 0.
    const double a = (1.0 - 0.5 * t2 / t1) / (t2 * (t2 - t1));
    const double b = (0.5 - a * t1 * t1) / t1;
    for (int i = 0; i < kOcrNormSize; ++i) {
        const double u = (i + 0.5) / kOcrNormSize;
        double t;
        // Each output pixel centre u maps back through the root of a·t² + b·t = u; a near-zero a
        // makes the equation linear, a negative discriminant falls back to u·t2, and the result is
        // clamped to the span.
        if (std::fabs(a) < 1e-12) {
            t = u / b;
        } else {
            const double disc = b * b + 4 * a * u;
            t = disc >= 0 ? (-b + std::sqrt(disc)) / (2 * a) : u * t2;
        }
        map.at<float>(0, i) = static_cast<float>(low + std::clamp(t, 0.0, t2));
    }
    return map;
}

cv::Mat PiecewiseAxisMap(double low, double centre, double high) {
    cv::Mat map(1, kOcrNormSize, CV_32F);
    for (int i = 0; i < kOcrNormSize; ++i) {
        const double u = (i + 0.5) / kOcrNormSize;
        // With low 0, centre 2 and high 8, u = 0.25 maps to 1 and u = 0.75 maps to 5.
        const double t =
            u < 0.5 ? low + (centre - low) * u / 0.5 : centre + (high - centre) * (u - 0.5) / 0.5;
        map.at<float>(0, i) = static_cast<float>(t);
    }
    return map;
}

}  // namespace

OCRMatrixPtr CBiMomentNormalizerImp::Normalize(const OCRMatrix& image) const {
    if (image.type != kOcrByte || !image.HasStorage()) {
        return nullptr;
    }
    const cv::Mat src = MatrixAsMat(image);
    AxisBounds x{}, y{};
    if (src.empty() || !Bounds(src, x, y)) {
        return CreateMatrix(kOcrByte, kOcrNormSize, kOcrNormSize);
    }
    return Resample(src, QuadraticAxisMap(x.low, x.centre, x.high),
                    QuadraticAxisMap(y.low, y.centre, y.high));
}

OCRMatrixPtr CB2MomentNormalizerImp::Normalize(const OCRMatrix& image) const {
    if (image.type != kOcrByte || !image.HasStorage()) {
        return nullptr;
    }
    const cv::Mat src = MatrixAsMat(image);
    AxisBounds x{}, y{};
    if (src.empty() || !Bounds(src, x, y)) {
        return CreateMatrix(kOcrByte, kOcrNormSize, kOcrNormSize);
    }
    return Resample(src, PiecewiseAxisMap(x.low, x.centre, x.high),
                    PiecewiseAxisMap(y.low, y.centre, y.high));
}

std::unique_ptr<CImageNormalizer> CreateNormalizer(std::string_view name) {
    // Only the first two letters count, ignoring case; any other name gives null.
    if (StartsWithNoCase(name, "LN")) {
        return std::make_unique<CLinearNormalizerImp>();
    }
    if (StartsWithNoCase(name, "BI")) {
        return std::make_unique<CBiMomentNormalizerImp>();
    }
    if (StartsWithNoCase(name, "B2")) {
        return std::make_unique<CB2MomentNormalizerImp>();
    }
    return nullptr;
}

}  // namespace velmora
