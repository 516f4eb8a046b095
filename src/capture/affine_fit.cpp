/*
 * Fits a 2 x 3 affine mapping to four point pairs by least squares, solving the normal equations
 * once per output coordinate, and returns nullopt for coincident points, a singular system or a
 * flattening result.
 */
#include "capture/affine_fit.h"

#include <cmath>

namespace velmora {

std::optional<cv::Matx23d> FitAffine(const std::array<cv::Point2d, 4>& from,
                                     const std::array<cv::Point2d, 4>& to) {
    for (size_t i = 0; i < from.size(); ++i) {
        for (size_t j = i + 1; j < from.size(); ++j) {
            if (from[i] == from[j] || to[i] == to[j]) return std::nullopt;
        }
    }
    // Both rows of the mapping share one 3 x 3 normal matrix sum(p p^T) with
    // p = (x, y, 1).
    cv::Matx33d normal = cv::Matx33d::zeros();
    cv::Vec3d rhsX(0, 0, 0), rhsY(0, 0, 0);
    for (size_t i = 0; i < from.size(); ++i) {
        const cv::Vec3d p(from[i].x, from[i].y, 1.0);
        normal += p * p.t();
        rhsX += p * to[i].x;
        rhsY += p * to[i].y;
    }
    cv::Vec3d rowX, rowY;
    // LU solve reports failure when the normal matrix is singular, as when all four from points
    // lie on one line.
    if (!cv::solve(normal, rhsX, rowX, cv::DECOMP_LU) ||
        !cv::solve(normal, rhsY, rowY, cv::DECOMP_LU)) {
        return std::nullopt;
    }
    // Determinant of the mapping's linear 2 x 2 part; near zero, the mapping squashes the plane
    // onto a line or point.
    const double det = rowX[0] * rowY[1] - rowX[1] * rowY[0];
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
    return cv::Matx23d(rowX[0], rowX[1], rowX[2], rowY[0], rowY[1], rowY[2]);
}

}  // namespace velmora
