#pragma once

#include <optional>
#include <string>

#include "output/system_settings.h"

namespace velmora::cli {

// A whole decimal number, or nullopt when the text is anything else.
std::optional<int> ParseIntArgument(const std::string& text);

// A colour mode argument: 0 colour, 1 grey, 2 black-and-white.
std::optional<ColorMode> ParseColourArgument(const std::string& text);

}  // namespace velmora::cli
