#include "recognition/text_orientation_detector.h"

#include <array>
#include <cstdio>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "base/log.h"
#include "recognition/classifier_loader.h"
#include "recognition/ocr_binarize.h"

namespace velmora {

namespace {

constexpr double kRejectDistance = 0.32;
constexpr double kDecisiveDistance = 0.2;
constexpr double kDecisiveRatio = 0.4;
constexpr double kAmbiguousRatio = 0.85;
constexpr int kEvidenceBlobs = 5;

}  // namespace

bool CTextOrientationDetector::Initialize(const std::string& templatePath) {
    m_classifier = LoadClassifier(templatePath);
    if (!m_classifier) {
        LogDiagnostic("[CDocOCR::Initialize] 初始化字符模板失败");
        return false;
    }
    return true;
}

void CTextOrientationDetector::SetClassifier(std::unique_ptr<COCRInterface> classifier) {
    m_classifier = std::move(classifier);
}

bool CTextOrientationDetector::DetectOrientation(const cv::Mat& page, int& angle, bool isBinary) {
    angle = 0;
    if (page.empty() || !m_classifier || page.depth() != CV_8U ||
        (page.channels() != 1 && page.channels() != 3)) {
        return false;
    }
    try {
        // Leave out the top-left margin, where the stand's edge often shows:
        // blobs whose centre lies in it. (Cutting the margin off the page
        // before thresholding was wrong: a line of characters along the top or
        // the left edge, a title, then lies across the cut, and its halves
        // were the only blobs big enough to rate: upright pages and pages
        // turned 270 degrees gave no decision.) A blob touching the page's
        // edge is cut off too and is not rated either.
        const int marginX = page.cols > 60 ? 30 : 0;
        const int marginY = page.rows > 60 ? 30 : 0;
        cv::Mat grey;
        if (page.channels() == 3) {
            cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
        } else {
            grey = page.clone();
        }
        const cv::Mat g = 255 - grey;
        cv::Mat b;
        if (!isBinary) {
            cv::adaptiveThreshold(grey, b, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY,
                                  31, m_thresholdConstant);
            b = 255 - b;
        } else {
            b = 255 - grey;
        }
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(b.clone(), contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
        auto usable = [&](const cv::Rect& box) {
            const bool inMargin =
                2 * box.x + box.width < 2 * marginX || 2 * box.y + box.height < 2 * marginY;
            const bool cutOff = box.x == 0 || box.y == 0 || box.x + box.width == page.cols ||
                                box.y + box.height == page.rows;
            return !inMargin && !cutOff;
        };

        std::array<double, 4> sums{};
        int evidence = 0;
        std::vector<OcrCandidate> result;
        for (const auto& contour : contours) {
            const cv::Rect box = cv::boundingRect(contour);
            if (!usable(box) || box.area() < m_minBlobArea ||
                box.height < m_minSquareness * box.width ||
                box.width < m_minSquareness * box.height) {
                continue;
            }
            // The blob as the document pipeline shows a cut: the ink under
            // the dilated binary mask, paper brightness left out.
            const cv::Mat blob = CharacterImage(b(box), g(box));
            std::array<double, 4> d{};
            bool rated = true;
            const int turns[3] = {cv::ROTATE_90_COUNTERCLOCKWISE, cv::ROTATE_180,
                                  cv::ROTATE_90_CLOCKWISE};
            for (int j = 0; j < 4 && rated; ++j) {
                // A fresh destination each time: rotating into a header that
                // shares the blob's pixels would overwrite the blob itself.
                cv::Mat turned;
                if (j == 0) {
                    turned = blob;
                } else {
                    cv::rotate(blob, turned, turns[j - 1]);
                }
                rated = m_classifier->Recognize(turned, 1, result);
                if (rated) {
                    d[j] = result.front().distance;
                }
            }
            if (!rated) {
                continue;
            }
            int bestAngle = 0;
            double w = d[0];
            for (int j = 1; j < 4; ++j) {
                if (d[j] < w) {
                    w = d[j];
                    bestAngle = 90 * j;
                }
            }
            double v = 1.0;
            for (int j = 0; j < 4; ++j) {
                if (d[j] > w && d[j] <= 1.0 && d[j] < v) {
                    v = d[j];
                }
            }
            if (w > kRejectDistance || w / v > kAmbiguousRatio) {
                continue;
            }
            if (w < kDecisiveDistance && w / v < kDecisiveRatio) {
                angle = bestAngle;
                return true;
            }
            for (int j = 0; j < 4; ++j) {
                sums[j] += d[j];
            }
            if (++evidence >= kEvidenceBlobs) {
                break;
            }
        }
        if (evidence == 0) {
            return false;
        }
        int best = 0;
        for (int j = 1; j < 4; ++j) {
            if (sums[j] < sums[best]) {
                best = j;
            }
        }
        angle = 90 * best;
        return true;
    } catch (const cv::Exception&) {
        angle = 0;
        return false;
    }
}

bool CTextOrientationDetector::DetectInFrame(const cv::Mat& frame, const PageFinder& findPage,
                                             int& angle) {
    angle = 0;
    if (frame.empty()) {
        return false;
    }
    std::optional<cv::Mat> page;
    if (findPage) {
        page = findPage(frame);
    }
    return DetectOrientation(page && !page->empty() ? *page : frame, angle, false);
}

}  // namespace velmora
