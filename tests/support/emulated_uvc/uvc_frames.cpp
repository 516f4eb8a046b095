/*
 * Builds the image payloads the emulated camera streams. A scene image, or a drawn card when none
 * loads, is fitted into the requested size and encoded either as packed YUYV or as JPEG at quality
 * 85 with 4:2:2 subsampling, with Huffman table segments optionally removed. CSceneFrames caches
 * one payload per fourcc, width and height, so later requests for the same format and size return
 * the stored bytes without encoding again.
 */
#include "uvc_frames.h"

#include <linux/videodev2.h>
#include <turbojpeg.h>

#include <algorithm>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace velmora::emulated {

namespace {

// An exception from imread and a file that cannot be read both leave the scene empty, which falls
// through to the drawn card on the BGR desk colour.
cv::Mat LoadScene(const std::string& path, uint32_t width, uint32_t height) {
    cv::Mat scene;
    try {
        if (!path.empty()) scene = cv::imread(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        scene.release();
    }
    cv::Mat frame(static_cast<int>(height), static_cast<int>(width), CV_8UC3,
                  cv::Scalar(60, 70, 80));
    if (scene.empty()) {
        // No scene: a light card on a dark desk still gives the page finder
        // something to find.
        cv::rectangle(
            frame, cv::Rect(frame.cols / 5, frame.rows / 6, frame.cols * 3 / 5, frame.rows * 2 / 3),
            cv::Scalar(235, 235, 235), cv::FILLED);
        return frame;
    }
    // Fitted whole into the frame, on the desk colour where the aspect differs.
    const double scale =
        std::min(static_cast<double>(width) / scene.cols, static_cast<double>(height) / scene.rows);
    const cv::Size fitted(std::max(1, static_cast<int>(scene.cols * scale + 0.5)),
                          std::max(1, static_cast<int>(scene.rows * scale + 0.5)));
    cv::Mat resized;
    cv::resize(scene, resized, fitted, 0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    resized.copyTo(frame(cv::Rect((frame.cols - fitted.width) / 2, (frame.rows - fitted.height) / 2,
                                  fitted.width, fitted.height)));
    return frame;
}

uint8_t Clamp(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

std::vector<uint8_t> ToYuyv(const cv::Mat& bgr) {
    std::vector<uint8_t> out(static_cast<size_t>(bgr.cols) * bgr.rows * 2);
    uint8_t* o = out.data();
    for (int y = 0; y < bgr.rows; ++y) {
        const uint8_t* p = bgr.ptr<uint8_t>(y);
        // Each pixel pair becomes Y0 U Y1 V: both luma values come from their own pixel, while U
        // and V come from the pair's rounded average, using integer BT.601 studio-range
        // coefficients.
        for (int x = 0; x + 1 < bgr.cols; x += 2, p += 6, o += 4) {
            const int b0 = p[0], g0 = p[1], r0 = p[2], b1 = p[3], g1 = p[4], r1 = p[5];
            const int b = (b0 + b1 + 1) / 2, g = (g0 + g1 + 1) / 2, r = (r0 + r1 + 1) / 2;
            o[0] = Clamp(((66 * r0 + 129 * g0 + 25 * b0 + 128) >> 8) + 16);
            o[1] = Clamp(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
            o[2] = Clamp(((66 * r1 + 129 * g1 + 25 * b1 + 128) >> 8) + 16);
            o[3] = Clamp(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        }
    }
    return out;
}

std::vector<uint8_t> ToJpeg(const cv::Mat& bgr) {
    std::vector<uint8_t> out;
    tjhandle handle = tjInitCompress();
    if (!handle) return out;
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // The row step is passed as the pitch so padded rows still compress correctly; on failure the
    // result stays empty.
    if (tjCompress2(handle, bgr.data, bgr.cols, static_cast<int>(bgr.step), bgr.rows, TJPF_BGR,
                    &jpeg, &size, TJSAMP_422, 85, TJFLAG_FASTDCT) == 0) {
        out.assign(jpeg, jpeg + size);
    }
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

}  // namespace

// Walks the marker segments after the start-of-image marker, dropping each DHT segment (0xC4) and
// copying the others. Input shorter than 4 bytes or not starting with FF D8 is returned unchanged.
std::vector<uint8_t> StripHuffmanTables(const std::vector<uint8_t>& jpeg) {
    std::vector<uint8_t> out;
    out.reserve(jpeg.size());
    size_t i = 0;
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return jpeg;
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + 2);
    i = 2;
    // Marker segments up to the start of scan; the entropy-coded data and
    // everything after it are copied as they are.
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        const uint8_t marker = jpeg[i + 1];
        // The length counts its own two bytes but not the marker, so a segment at i=2 with length
        // 17 ends at byte 20 and the next marker starts at 21.
        const size_t length = (size_t{jpeg[i + 2]} << 8) | jpeg[i + 3];
        // The walk stops at the start of scan or at a segment that would run past the end; the
        // rest is copied unchanged.
        if (marker == 0xDA || i + 2 + length > jpeg.size()) break;
        if (marker != 0xC4) {
            out.insert(out.end(), jpeg.begin() + static_cast<long>(i),
                       jpeg.begin() + static_cast<long>(i + 2 + length));
        }
        i += 2 + length;
    }
    out.insert(out.end(), jpeg.begin() + static_cast<long>(i), jpeg.end());
    return out;
}

CSceneFrames::CSceneFrames(std::string scenePath, bool keepHuffmanTables)
    : m_scenePath(std::move(scenePath)), m_keepHuffmanTables(keepHuffmanTables) {}

FramePayload CSceneFrames::Frame(uint32_t fourcc, uint32_t width, uint32_t height) {
    for (const Entry& entry : m_cache) {
        if (entry.fourcc == fourcc && entry.width == width && entry.height == height)
            return entry.payload;
    }
    const cv::Mat bgr = LoadScene(m_scenePath, width, height);
    std::vector<uint8_t> bytes;
    // Every fourcc other than MJPEG is encoded as YUYV.
    if (fourcc == V4L2_PIX_FMT_MJPEG) {
        bytes = ToJpeg(bgr);
        if (!m_keepHuffmanTables) bytes = StripHuffmanTables(bytes);
    } else {
        bytes = ToYuyv(bgr);
    }
    auto payload = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    m_cache.push_back({fourcc, width, height, payload});
    return payload;
}

}  // namespace velmora::emulated
