#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "recognition/ocr_interface.h"

namespace velmora {

// Cuts the document out of a camera frame; nullopt when there is none. The
// caller supplies it (the page detector lives in a layer above this one).
using PageFinder = std::function<std::optional<cv::Mat>(const cv::Mat& frame)>;

// Reads a few character-shaped blobs of a page in all four rotations and
// tells by how many degrees the text is turned.
class CTextOrientationDetector {
public:
    // As CDocOCR::Initialize, with the same message on failure.
    bool Initialize(const std::string& templatePath);
    void SetClassifier(std::unique_ptr<COCRInterface> classifier);

    // Sets angle to 0, then to 0, 90, 180 or 270 when a decision is reached
    // (true). False for an empty page, no template, or no usable blob.
    bool DetectOrientation(const cv::Mat& page, int& angle, bool isBinary);

    // The worker's step: the page found in the frame (or the whole frame
    // when none is found), then DetectOrientation.
    bool DetectInFrame(const cv::Mat& frame, const PageFinder& findPage, int& angle);

private:
    int m_thresholdConstant = 18;
    int m_minBlobArea = 484;
    float m_minSquareness = 0.85f;
    std::unique_ptr<COCRInterface> m_classifier;
};

}  // namespace velmora
