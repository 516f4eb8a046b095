#include "camera/preview_worker.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "camera/camera_log.h"
#include "capture/document_detector.h"
#include "capture/multi_document_detector.h"
#include "output/image_file.h"

namespace velmora {

namespace {

// Draws a rotated rectangle's four edges in blue, 9 pixels wide.
void DrawRotatedRect(cv::Mat& image, const cv::RotatedRect& rect) {
    cv::Point2f corners[4];
    rect.points(corners);
    for (int i = 0; i < 4; ++i) {
        cv::line(image, corners[i], corners[(i + 1) % 4], cv::Scalar(255, 0, 0), 9, cv::LINE_8);
    }
}

}  // namespace

cv::Mat TakePooledBuffer(std::vector<cv::Mat>& pool, cv::Size size, int type) {
    constexpr size_t kPoolSize = 3;
    for (cv::Mat& buffer : pool) {
        // An atomic read of the reference count: 1 means only the pool.
        if (buffer.u && buffer.size() == size && buffer.type() == type &&
            CV_XADD(&buffer.u->refcount, 0) == 1) {
            return buffer;
        }
    }
    cv::Mat fresh(size, type);
    if (pool.size() < kPoolSize) {
        pool.push_back(fresh);
    } else {
        // Sizes changed (new margins or rotation): replace a free buffer.
        for (cv::Mat& buffer : pool) {
            if (buffer.u && CV_XADD(&buffer.u->refcount, 0) == 1) {
                buffer = fresh;
                break;
            }
        }
    }
    return fresh;
}

int RoundMargin(int value) { return static_cast<int>(std::trunc(value * 0.25 + 0.5)) * 4; }

CPreviewWorker::CPreviewWorker(IGrabData& grabData, DisplayNotify notify)
    : m_grabData(grabData), m_notify(std::move(notify)) {}

CPreviewWorker::~CPreviewWorker() { Stop(); }

void CPreviewWorker::Start() {
    if (m_thread.joinable()) return;
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void CPreviewWorker::Stop() {
    if (!m_thread.joinable()) return;
    m_thread.request_stop();
    m_wake.notify_all();
    m_thread.join();
}

void CPreviewWorker::SignalNewFrame() {
    {
        std::lock_guard lock(m_wakeMutex);
        m_newFrame = true;
    }
    m_wake.notify_one();
}

void CPreviewWorker::Run(std::stop_token stop) {
    while (true) {
        {
            std::unique_lock lock(m_wakeMutex);
            if (!m_wake.wait(lock, stop, [this] { return m_newFrame; })) return;
            m_newFrame = false;  // auto-reset
        }
        ProcessOnce();
    }
}

cv::Mat CPreviewWorker::GetCurrentFrame() {
    std::lock_guard lock(m_previewMutex);
    return m_currentFrame.clone();
}

cv::Mat CPreviewWorker::GetDisplayImage() {
    std::lock_guard lock(m_previewMutex);
    return m_displayImage;
}

std::vector<cv::RotatedRect> CPreviewWorker::GetOutline() {
    std::lock_guard lock(m_previewMutex);
    return m_outline;
}

void CPreviewWorker::SetCropMargins(int left, int top, int right, int bottom) {
    std::lock_guard lock(m_previewMutex);
    m_margins = {RoundMargin(left), RoundMargin(top), RoundMargin(right), RoundMargin(bottom)};
}

CropMargins CPreviewWorker::GetCropMargins() {
    std::lock_guard lock(m_previewMutex);
    return m_margins;
}

bool CPreviewWorker::SetRotation(int angle) {
    if (angle % 90 != 0) return false;
    std::lock_guard lock(m_previewMutex);
    m_rotation = ((angle % 360) + 360) % 360;
    return true;
}

int CPreviewWorker::GetRotation() {
    std::lock_guard lock(m_previewMutex);
    return m_rotation;
}

void CPreviewWorker::SetOverlay(bool on, bool multi) {
    std::lock_guard lock(m_previewMutex);
    m_overlayOn = on;
    m_overlayMulti = multi;
    if (!on) m_outline.clear();
}

bool CPreviewWorker::IsOverlayOn() {
    std::lock_guard lock(m_previewMutex);
    return m_overlayOn;
}

uint64_t CPreviewWorker::PublishedCount() {
    std::lock_guard lock(m_previewMutex);
    return m_published;
}

bool CPreviewWorker::ConvertToBgr(const std::vector<uint8_t>& raw, const StreamFormat& format, cv::Mat& bgr) {
    try {
        const size_t pixels = static_cast<size_t>(format.width) * static_cast<size_t>(format.height);
        switch (format.pixelFormat) {
        case PixelFormat::Yuyv: {
            if (format.width <= 0 || format.height <= 0 || raw.size() < pixels * 2) return false;
            cv::Mat yuyv(format.height, format.width, CV_8UC2, const_cast<uint8_t*>(raw.data()));
            cv::cvtColor(yuyv, bgr, cv::COLOR_YUV2BGR_YUYV);
            return true;
        }
        case PixelFormat::Bgr24: {
            if (format.width <= 0 || format.height <= 0 || raw.size() < pixels * 3) return false;
            cv::Mat(format.height, format.width, CV_8UC3, const_cast<uint8_t*>(raw.data())).copyTo(bgr);
            return true;
        }
        case PixelFormat::Mjpg: {
            cv::Mat decoded = DecodeImage(raw.data(), raw.size(), ImageReadMode::kColor);
            if (decoded.empty()) return false;  // a torn frame: wait for the next
            bgr = decoded;
            return true;
        }
        }
    } catch (const cv::Exception& exception) {
        LogCamera(std::string("frame conversion failed: ") + exception.what());
    }
    return false;
}

cv::Rect CPreviewWorker::CropRect(cv::Size frame, const CropMargins& margins) {
    const cv::Rect whole(0, 0, frame.width, frame.height);
    if (margins.left < 0 || margins.top < 0 || margins.right < 0 || margins.bottom < 0) return whole;
    const cv::Rect cut(margins.left, margins.top, frame.width - margins.right - margins.left,
                       frame.height - margins.bottom - margins.top);
    if (cut.width <= 0 || cut.height <= 0) return whole;
    return cut & whole;
}

cv::Mat CPreviewWorker::RotateCopy(const cv::Mat& region, int rotation) {
    cv::Mat turned;
    RotateInto(region, rotation, turned);
    return turned;
}

void CPreviewWorker::RotateInto(const cv::Mat& region, int rotation, cv::Mat& target) {
    switch (rotation) {
    case 90: cv::rotate(region, target, cv::ROTATE_90_CLOCKWISE); break;
    case 180: cv::rotate(region, target, cv::ROTATE_180); break;
    case 270: cv::rotate(region, target, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    default: region.copyTo(target); break;
    }
}

std::vector<cv::RotatedRect> CPreviewWorker::DrawOutline(cv::Mat& display, bool multi) {
    std::vector<cv::RotatedRect> rects;
    try {
        if (multi) {
            rects = DetectDocuments(display, 9, 3, 0.2, 0.03, 8.0);
        } else {
            DocumentDetection detection = DetectDocument(display, 9, 3, 0.2, 8.0);
            if (detection.found) rects.push_back(detection.rect);
        }
    } catch (const cv::Exception& exception) {
        LogCamera(std::string("outline detection failed: ") + exception.what());
        rects.clear();
    }
    if (rects.empty()) {
        // Nothing found: outline the whole picture, so the operator sees the
        // capture will keep the whole frame.
        rects.emplace_back(cv::Point2f(display.cols / 2.0f, display.rows / 2.0f),
                           cv::Size2f(static_cast<float>(display.cols), static_cast<float>(display.rows)), 0.0f);
    }
    for (const cv::RotatedRect& rect : rects) DrawRotatedRect(display, rect);
    return rects;
}

bool CPreviewWorker::ProcessOnce() {
    StreamFormat format;
    CropMargins margins;
    int rotation = 0;
    bool overlayOn = false;
    bool overlayMulti = false;
    {
        // Preview lock, then the filter lock inside GetFrame.
        std::lock_guard lock(m_previewMutex);
        if (!m_grabData.GetFrame(m_raw, format)) return false;
        margins = m_margins;
        rotation = m_rotation;
        overlayOn = m_overlayOn;
        overlayMulti = m_overlayMulti;
    }
    // The heavy work runs without the preview lock, so capture and the other
    // readers of the current frame never wait for a conversion.
    if (!ConvertToBgr(m_raw, format, m_bgr)) return false;
    const cv::Mat region = m_bgr(CropRect(m_bgr.size(), margins));
    const bool quarterTurn = rotation == 90 || rotation == 270;
    const cv::Size turnedSize = quarterTurn ? cv::Size(region.rows, region.cols) : region.size();
    cv::Mat current = TakePooledBuffer(m_currentPool, turnedSize, region.type());
    RotateInto(region, rotation, current);
    cv::Mat display = current;
    std::vector<cv::RotatedRect> outline;
    if (overlayOn) {
        display = TakePooledBuffer(m_displayPool, turnedSize, region.type());
        current.copyTo(display);
        outline = DrawOutline(display, overlayMulti);
    }
    Publish(std::move(current), std::move(display), std::move(outline));
    if (m_notify) m_notify();
    return true;
}

void CPreviewWorker::Publish(cv::Mat current, cv::Mat display, std::vector<cv::RotatedRect> outline) {
    std::lock_guard lock(m_previewMutex);
    m_currentFrame = std::move(current);
    m_displayImage = std::move(display);
    m_outline = std::move(outline);
    ++m_published;
}

}  // namespace velmora
