#pragma once

namespace velmora {

// What an in-process decoder made of its input.
enum class DecodeStatus {
    kDecoded,     // the image is in the output matrix
    kFailed,      // damaged, truncated or too large: nothing else will do better
    kNotHandled,  // a valid variant this decoder leaves to the codec module
};

// Largest image the decoders accept, as OpenCV's readers do: a damaged
// header must not turn into a multi-gigabyte allocation.
constexpr long long kMaxImageSide = 1 << 20;
constexpr long long kMaxImagePixels = 1LL << 30;

inline bool AcceptableImageSize(long long width, long long height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

}  // namespace velmora
