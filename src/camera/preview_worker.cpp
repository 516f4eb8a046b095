#include "camera/preview_worker.h"

#include <opencv2/imgproc.hpp>

#include "camera/frame_conversion.h"
#include "camera/preview_stages.h"

namespace velmora {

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
    std::shared_ptr<CStillFrame> current;
    {
        std::lock_guard lock(m_previewMutex);
        if (!m_currentFrame) return {};
        // A picture already made may be one of the worker's pooled buffers,
        // which it takes back once a newer frame is published: it is copied
        // under the preview lock, as the worker publishes under it.
        if (m_currentFrame->IsDecoded()) return m_currentFrame->Picture().clone();
        current = m_currentFrame;
    }
    // A kept frame is decoded outside the preview lock, so the worker goes
    // on with the next frame meanwhile; its picture is its own, never pooled.
    return current->Picture().clone();
}

int CPreviewWorker::DisplayReduction() {
    std::lock_guard lock(m_previewMutex);
    return m_displayReduction;
}

void CPreviewWorker::SetDisplaySize(cv::Size size) {
    std::lock_guard lock(m_previewMutex);
    m_displaySize = size;
}

void CPreviewWorker::SetOutlineParams(const DetectorParams& params) {
    std::lock_guard lock(m_previewMutex);
    m_outlineParams = params;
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

bool CPreviewWorker::ProcessOnce() {
    StreamFormat format;
    CropMargins margins;
    int rotation = 0;
    bool overlayOn = false;
    bool overlayMulti = false;
    cv::Size displaySize;
    DetectorParams outlineParams;
    {
        // Preview lock, then the filter lock inside GetFrame.
        std::lock_guard lock(m_previewMutex);
        if (!m_grabData.GetFrame(m_raw, format)) return false;
        margins = m_margins;
        rotation = m_rotation;
        overlayOn = m_overlayOn;
        overlayMulti = m_overlayMulti;
        displaySize = m_displaySize;
        outlineParams = m_outlineParams;
    }
    // The heavy work runs without the preview lock, so capture and the other
    // readers of the current frame never wait for a conversion.
    const bool quarterTurn = rotation == 90 || rotation == 270;
    const cv::Rect kept = CropRect(cv::Size(format.width, format.height), margins);
    const cv::Size shown = quarterTurn ? cv::Size(kept.height, kept.width) : kept.size();
    const int reduction = ChooseDisplayReduction(shown, displaySize, overlayOn);

    std::shared_ptr<CStillFrame> still;
    cv::Mat display;
    if (reduction > 1 && format.pixelFormat == PixelFormat::Mjpg) {
        // Decoded at the display's scale only; the frame itself stays as the
        // camera sent it until someone reads it. The worker's buffer goes
        // with it and is made afresh for the next frame.
        if (!ConvertToBgrReduced(m_raw, format, reduction, m_reduced)) return false;
        CropMargins reducedMargins = margins;
        if (margins.left >= 0 && margins.top >= 0 && margins.right >= 0 && margins.bottom >= 0) {
            reducedMargins = {margins.left / reduction, margins.top / reduction,
                              margins.right / reduction, margins.bottom / reduction};
        }
        const cv::Mat region = m_reduced(CropRect(m_reduced.size(), reducedMargins));
        const cv::Size turnedSize =
            quarterTurn ? cv::Size(region.rows, region.cols) : region.size();
        display = TakePooledBuffer(m_displayPool, turnedSize, region.type());
        RotateInto(region, rotation, display);
        still = std::make_shared<CStillFrame>(std::move(m_raw), format, margins, rotation);
        m_raw = {};
    } else {
        // Uncompressed frames cost little to convert whole, and a reduced
        // display is shrunk from the converted frame.
        if (!ConvertToBgr(m_raw, format, m_bgr)) return false;
        const cv::Mat region = m_bgr(CropRect(m_bgr.size(), margins));
        const cv::Size turnedSize =
            quarterTurn ? cv::Size(region.rows, region.cols) : region.size();
        cv::Mat current = TakePooledBuffer(m_currentPool, turnedSize, region.type());
        RotateInto(region, rotation, current);
        if (reduction > 1) {
            display =
                TakePooledBuffer(m_displayPool, ReducedSize(turnedSize, reduction), region.type());
            cv::resize(current, display, display.size(), 0, 0, cv::INTER_AREA);
        } else if (overlayOn) {
            display = TakePooledBuffer(m_displayPool, turnedSize, region.type());
            current.copyTo(display);
        } else {
            display = current;
        }
        still = std::make_shared<CStillFrame>(std::move(current));
    }
    std::vector<cv::RotatedRect> outline;
    if (overlayOn) outline = DrawOutline(display, overlayMulti, outlineParams, reduction);
    Publish(std::move(still), std::move(display), reduction, std::move(outline));
    if (m_notify) m_notify();
    return true;
}

void CPreviewWorker::Publish(cv::Mat current, cv::Mat display,
                             std::vector<cv::RotatedRect> outline) {
    Publish(std::make_shared<CStillFrame>(std::move(current)), std::move(display), 1,
            std::move(outline));
}

void CPreviewWorker::Publish(std::shared_ptr<CStillFrame> current, cv::Mat display, int reduction,
                             std::vector<cv::RotatedRect> outline) {
    std::lock_guard lock(m_previewMutex);
    m_currentFrame = std::move(current);
    m_displayImage = std::move(display);
    m_displayReduction = reduction;
    m_outline = std::move(outline);
    ++m_published;
}

}  // namespace velmora
