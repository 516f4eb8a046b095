#pragma once

#include <array>
#include <optional>

#include <opencv2/core.hpp>

namespace velmora {

// Least-squares full affine mapping (2 x 3) that takes each `from` point to
// its `to` point: the fit OpenCV 3's estimateRigidTransform(from, to, true)
// made over four well-spread pairs, which OpenCV 4 no longer offers.
// nullopt when two points of either set coincide or the pairs admit no
// unique, non-degenerate mapping.
std::optional<cv::Matx23d> FitAffine(const std::array<cv::Point2d, 4>& from,
                                     const std::array<cv::Point2d, 4>& to);

}  // namespace velmora
