#pragma once

#include "output/image_limits.h"

namespace velmora {

// What an in-process decoder made of its input.
enum class DecodeStatus {
    kDecoded,     // the image is in the output matrix
    kFailed,      // damaged, truncated or too large: nothing else will do better
    kNotHandled,  // a valid variant this decoder leaves to the codec module
};

}  // namespace velmora
