#pragma once

#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace velmora {

// OpenCV 4.5.1 and later report minAreaRect angles in (0, 90]; the detectors,
// the crops and the preview outline were designed for the older answer with
// angles in [-90, 0). Turning a rectangle by 90 degrees and exchanging its
// width and height describes the same rectangle, so the older form is reached
// by whole quarter turns. Apply this right after every minAreaRect call.
inline cv::RotatedRect ToLegacyAngle(cv::RotatedRect r) {
    // Bounded loops: any finite angle needs at most a few quarter turns,
    // a NaN or infinite angle is left as it is.
    for (int i = 0; i < 64 && r.angle >= 0.0f; ++i) {
        r.angle -= 90.0f;
        std::swap(r.size.width, r.size.height);
    }
    for (int i = 0; i < 64 && r.angle < -90.0f; ++i) {
        r.angle += 90.0f;
        std::swap(r.size.width, r.size.height);
    }
    return r;
}

// minAreaRect with the angle in [-90, 0).
template <typename Points>
cv::RotatedRect LegacyMinAreaRect(const Points& points) {
    return ToLegacyAngle(cv::minAreaRect(points));
}

}  // namespace velmora
