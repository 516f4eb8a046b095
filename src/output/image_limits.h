#pragma once

#include <cstdint>

namespace velmora {

// Largest image this process decodes, in pixels (IMAGE/MaxPixels). Every
// reader checks it from the file's header before it allocates a pixel, so a
// small file that claims a huge image (an image bomb) is refused at once
// instead of taking gigabytes and minutes. The default is far above any
// document camera.
constexpr std::int64_t kDefaultMaxImagePixels = 100'000'000;

// The limit of this process; values below 1 restore the default.
void SetImagePixelLimit(std::int64_t pixels);
std::int64_t ImagePixelLimit();

// Also a side too long for any reader (OpenCV's limit): a damaged header must
// not turn into a multi-gigabyte allocation whatever the limit says.
constexpr std::int64_t kMaxImageSide = 1 << 20;

// Whether an image of this size may be decoded.
bool AcceptableImageSize(std::int64_t width, std::int64_t height);

}  // namespace velmora
