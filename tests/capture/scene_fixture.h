#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include "scene_generator.h"

namespace velmora::test {

// One document to lay on the test desk.
struct DocumentSpec {
    scenes::PageKind kind = scenes::PageKind::TextPage;
    cv::Size size;
    cv::Point2f center;
    float angle = 0;     // degrees, clockwise on screen
    float keystone = 0;  // perspective narrowing of the top edge
};

// A desk of `frame` size with the documents pasted in order; `quads` says
// where each lies.
struct TestScene {
    cv::Mat image;
    std::vector<scenes::Quad> quads;
};
TestScene MakeScene(cv::Size frame, const std::vector<DocumentSpec>& documents, uint32_t seed = 7);

// The part of a document quad inside the frame, as the detector should see
// it, described by its minimum-area rectangle in the [-90, 0) convention.
cv::RotatedRect VisibleRect(const scenes::Quad& quad, cv::Size frame);

// Rectangles compared as shapes: centres within `tolerance` pixels, sides
// within `tolerance` pixels (either pairing of sides when the shape is
// close to square), angles within 1.5 degrees modulo 90.
::testing::AssertionResult SameRect(const cv::RotatedRect& actual, const cv::RotatedRect& expected,
                                    float tolerance);

}  // namespace velmora::test
