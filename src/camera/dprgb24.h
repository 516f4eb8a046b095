#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace velmora {

// A frame buffer interface; every operation of the base answers "no".
class CBasePR {
public:
    virtual ~CBasePR() = default;
    virtual bool SetFrameRotated(const uint8_t*, int, int, int) { return false; }
    virtual bool RotateCopy(uint8_t*, size_t, int) const { return false; }
    virtual bool SetFrame(const uint8_t*, int, int) { return false; }
    virtual bool SaveBitmap(const std::string&, int, int, int, int) const { return false; }
    virtual bool SaveBitmap(const std::string&) const { return false; }
    virtual const uint8_t* Buffer() const { return nullptr; }
    virtual bool GetSize(int&, int&) const { return false; }
    virtual cv::Mat GetImage() const { return cv::Mat(); }
    virtual cv::Mat Crop(int, int, int, int) const { return cv::Mat(); }
};

// A 24-bit frame stored bottom-up (last picture row first), rows not padded,
// the layout bitmaps use.
class CDPrgb24 : public CBasePR {
public:
    // Copies width x height x 3 bytes.
    bool SetFrame(const uint8_t* buffer, int width, int height) override;
    // Copies with a turn of 0, 90, 180 or 270 degrees (90 and 270 swap
    // width and height); any other angle is refused.
    bool SetFrameRotated(const uint8_t* buffer, int width, int height, int angle) override;
    // The stored frame turned into a caller buffer of at least w x h x 3 bytes.
    bool RotateCopy(uint8_t* target, size_t targetSize, int angle) const override;
    bool GetSize(int& width, int& height) const override;
    const uint8_t* Buffer() const override { return m_buffer.empty() ? nullptr : m_buffer.data(); }
    // The region (right and bottom exclusive) as a top-down 3-channel matrix;
    // empty when the region leaves the frame or is empty.
    cv::Mat Crop(int left, int top, int right, int bottom) const override;
    cv::Mat GetImage() const override { return Crop(0, 0, m_width, m_height); }
    // The whole frame as a 24-bit BMP, rows as stored.
    bool SaveBitmap(const std::string& path) const override;
    // A region as a 24-bit BMP with rows padded to 4 bytes at 96 pixels per metre.
    bool SaveBitmap(const std::string& path, int left, int top, int right, int bottom) const override;

    // Bottom-up storage of a top-down BGR matrix (a convenience for callers
    // holding OpenCV images).
    bool SetFromImage(const cv::Mat& image);

private:
    static bool Rotate(const uint8_t* source, int width, int height, int angle, uint8_t* target);

    std::vector<uint8_t> m_buffer;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace velmora
