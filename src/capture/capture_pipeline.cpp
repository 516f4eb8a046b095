/*
 * Turns camera frames into finished pages and saves them. Crop splits or clips a frame according
 * to the crop mode. ProcessFrame converts each page to grey or black-and-white, evens its
 * brightness, and stamps the watermark through the job's single CWatermark. SaveCapture may run
 * the barcode step first, which can change the base name and fills job.barcodeNames before the
 * pages are written. StackPages and CropToRect are helpers for joining two pages and clipping a
 * rectangle.
 */
#include "capture/capture_pipeline.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "capture/binarize.h"
#include "capture/document_detector.h"
#include "capture/image_process.h"
#include "capture/multi_document_detector.h"
#include "output/image_writer.h"
#include "recognition/barcode_step.h"

namespace velmora {

namespace {

// This camera model's sensor renders paper darker; its pages need a higher
// binarisation factor to keep light strokes.
double BinarizeFactor(const SystemSettings& settings) {
    return settings.docVid == "1772" && settings.docPid == "1012" ? 0.5 : 0.4;
}

std::vector<cv::Mat> Crop(const SystemSettings& s, const cv::Mat& frame) {
    switch (s.cutPageType) {
        case CropMode::kDeskew: {
            const DetectorParams params = DetectorParamsOf(s);
            if (s.multiCutPage) {
                std::vector<cv::Mat> pages = MultiDeskewCrop(frame, 10, params);
                // When no document is found, the whole frame stands as the one page, so a failed
                // detection never loses the picture.
                if (pages.empty()) pages.push_back(frame);
                return pages;
            }
            const std::optional<cv::Mat> page = s.deformation
                                                    ? DeformationCrop(frame, 10, params)
                                                    : DeskewCrop(frame, kDeskewMargin, params);
            // A missing or empty detection result falls back to the whole frame.
            return {page && !page->empty() ? *page : frame};
        }
        case CropMode::kCustomRect: {
            const IntRect& r = s.captureRect;
            // Widths are computed in 64 bits: a hostile rectangle must not
            // overflow into a plausible size.
            const int64_t width = static_cast<int64_t>(r.right) - r.left;
            const int64_t height = static_cast<int64_t>(r.bottom) - r.top;
            // Unlike the deskew fallback, an inverted or empty rectangle gives no page at all.
            if (width <= 0 || height <= 0) return {};
            return CropToRect(frame, r.left, r.top,
                              static_cast<int>(std::min<int64_t>(width, INT32_MAX)),
                              static_cast<int>(std::min<int64_t>(height, INT32_MAX)));
        }
        case CropMode::kNone:
        default:
            return {frame};
    }
}

}  // namespace

DetectorParams DetectorParamsOf(const SystemSettings& settings) {
    DetectorParams params;
    params.refine = settings.refineDetection;
    return params;
}

std::vector<cv::Mat> ProcessFrame(CaptureJob& job, const cv::Mat& frame) {
    if (frame.empty()) return {};
    const SystemSettings& s = job.settings;
    std::vector<cv::Mat> pages = Crop(s, frame);

    // Each page is replaced in place through the reference.
    for (cv::Mat& page : pages) {
        if (s.color == ColorMode::kGrey && page.channels() == 3) {
            cv::Mat grey;
            // Code 7 on blue-green-red data, as the stored files always had:
            // the blue channel is weighted as red.
            cv::cvtColor(page, grey, cv::COLOR_RGB2GRAY);
            page = grey;
        } else if (s.color == ColorMode::kBlackWhite) {
            // Binarize returns a 1-channel page of 0 and 255 whatever the input channels, so
            // RemoveSpeckles below accepts it.
            page = Binarize(page, 21, 301, BinarizeFactor(s));
            if (s.noiseSize > 0) RemoveSpeckles(page, s.noiseSize);
            ClearBorderDark(page);
        }
        // Black-and-white pages skip the brightness and shadow steps, so they stay pure 0 and 255.
        if (s.color != ColorMode::kBlackWhite) {
            page = CImageProcess::NormalizeBrightness(page, 240);
            if (s.shadow) page = CImageProcess::RemoveShadow(page, 50);
        }
    }

    if ((s.dateMark || s.customMark) && !pages.empty()) {
        std::vector<cv::Mat> stamped;
        for (const cv::Mat& page : pages) {
            const std::string text = BuildWatermarkText(s);
            // The job's one watermark object is set up again before every page.
            if (!job.watermark.SetWatermark(text, s.watermarkTransparency, s.watermarkPosition,
                                            s.watermarkSize, s.watermarkColor)) {
                continue;  // rejected parameters drop the page
            }
            // The page may share its pixels with the camera frame, since Crop can return the frame
            // itself, so the drawing goes on a copy.
            cv::Mat copy = page.clone();
            job.watermark.DrawWatermark(copy);
            stamped.push_back(copy);
        }
        pages = std::move(stamped);
    }
    return pages;
}

std::vector<std::string> SaveCapture(CaptureJob& job, const std::vector<cv::Mat>& pages,
                                     const std::string& basePath, const MessageSink& showMessage,
                                     std::vector<std::string>* failures) {
    std::string base = basePath;
    if (job.settings.recognize) {
        // The returned base may differ from basePath. The barcode names it collects are later used
        // to name a merge or document.
        base = RunBarcodeStep(job.settings, pages, basePath, job.barcodeNames, showMessage);
    }
    return SavePages(job.settings, pages, base, failures);
}

cv::Mat StackPages(const cv::Mat& top, const cv::Mat& bottom, int type) {
    if (top.empty() || bottom.empty()) return {};
    const int channels = CV_MAT_CN(type);
    auto asType = [channels](const cv::Mat& page) {
        // Only 1-channel and 3-channel pages are handled, converted to the channel count of
        // `type`.
        if (page.channels() == channels) return page;
        cv::Mat converted;
        cv::cvtColor(page, converted, channels == 3 ? cv::COLOR_GRAY2BGR : cv::COLOR_BGR2GRAY);
        return converted;
    };
    const cv::Mat a = asType(top);
    const cv::Mat b = asType(bottom);
    // The canvas is as wide as the wider page and starts white. For example, an 800-column top
    // page of 600 rows over a 1000-column bottom page of 500 rows gives 1100 rows by 1000 columns,
    // with the top page's right 200 columns left white.
    cv::Mat stacked(a.rows + b.rows, std::max(a.cols, b.cols), type, cv::Scalar::all(255));
    a.copyTo(stacked(cv::Rect(0, 0, a.cols, a.rows)));
    b.copyTo(stacked(cv::Rect(0, a.rows, b.cols, b.rows)));
    return stacked;
}

std::vector<cv::Mat> CropToRect(const cv::Mat& frame, int x, int y, int width, int height) {
    // The rectangle is clipped to the frame. For example, x -50 with width 200 on a 100-column
    // frame gives left 0 and right min(150, 100) = 100.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + width, frame.cols);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + height, frame.rows);
    if (right - left <= 0 || bottom - top <= 0) return {};
    const cv::Rect rect(static_cast<int>(left), static_cast<int>(top),
                        static_cast<int>(right - left), static_cast<int>(bottom - top));
    // The clone gives the page its own pixels, apart from the frame.
    return {frame(rect).clone()};
}

}  // namespace velmora
