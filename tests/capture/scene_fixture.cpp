/*
 * Builds synthetic desk scenes and compares rectangles for the capture tests. MakeScene pastes
 * each document onto a generated desk and records its quad. VisibleRect clips that quad to the
 * frame and takes the minimum-area rectangle of what remains, as the truth to detect. SameRect
 * judges a detected rectangle against that truth and prints both rectangles on a mismatch.
 */
#include <gtest/gtest.h>

#include "scene_fixture.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "capture/rotated_rect_convention.h"

namespace velmora::test {

TestScene MakeScene(cv::Size frame, const std::vector<DocumentSpec>& documents, uint32_t seed) {
    TestScene scene{scenes::MakeDesk(frame, seed), {}};
    // Documents get seeds seed*100+1, +2, and so on (701, 702 for the default seed). Each page
    // thus differs from the others and from the desk.
    uint32_t pageSeed = seed * 100;
    for (const DocumentSpec& d : documents) {
        const scenes::Quad quad =
            scenes::PlaceQuad(d.center, cv::Size2f(d.size), d.angle, d.keystone);
        // Documents are pasted in list order, so later ones cover earlier ones where they overlap.
        scenes::PasteDocument(scene.image, scenes::MakeDocument(d.kind, d.size, ++pageSeed), quad);
        scene.quads.push_back(quad);
    }
    return scene;
}

cv::RotatedRect VisibleRect(const scenes::Quad& quad, cv::Size frame) {
    const std::vector<cv::Point2f> page(quad.begin(), quad.end());
    const float w = static_cast<float>(frame.width), h = static_cast<float>(frame.height);
    const std::vector<cv::Point2f> box = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    std::vector<cv::Point2f> visible;
    cv::intersectConvexConvex(page, box, visible, true);
    // When the quad lies wholly outside the frame, the intersection is empty and the full quad is
    // used instead.
    return LegacyMinAreaRect(visible.empty() ? page : visible);
}

::testing::AssertionResult SameRect(const cv::RotatedRect& actual, const cv::RotatedRect& expected,
                                    float tolerance) {
    const float dc =
        std::hypot(actual.center.x - expected.center.x, actual.center.y - expected.center.y);
    const bool straight = std::fabs(actual.size.width - expected.size.width) <= tolerance &&
                          std::fabs(actual.size.height - expected.size.height) <= tolerance;
    const bool crossed = std::fabs(actual.size.width - expected.size.height) <= tolerance &&
                         std::fabs(actual.size.height - expected.size.width) <= tolerance;
    // The angle difference is folded into [0, 45] modulo 90. For -89.5 against -0.5 the difference
    // is 89, which folds to 1 and passes; for -88 against -2 it is 86, which folds to 4 and fails.
    float da = std::fmod(std::fabs(actual.angle - expected.angle), 90.0f);
    da = std::min(da, 90.0f - da);
    // The angle convention must hold for every answer.
    const bool convention = actual.angle >= -90.0f && actual.angle < 0.0f;
    // Sides pair up straight unless the angles sit on either side of the
    // -90/0 seam, where the same shape is described with sides exchanged.
    const bool sidesOk = straight || (crossed && std::fabs(actual.angle - expected.angle) > 45.0f);
    // All four tests must hold. Any failure reports both rectangles, so the mismatch can be read
    // from the test log.
    if (dc <= tolerance && sidesOk && da <= 1.5f && convention)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "actual centre (" << actual.center.x << ", " << actual.center.y << ") size "
           << actual.size.width << " x " << actual.size.height << " angle " << actual.angle
           << "; expected centre (" << expected.center.x << ", " << expected.center.y << ") size "
           << expected.size.width << " x " << expected.size.height << " angle " << expected.angle;
}

}  // namespace velmora::test
