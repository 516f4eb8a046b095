#include "cli/option_parsing.h"

#include <charconv>

namespace velmora::cli {

std::optional<int> ParseIntArgument(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || next != end) return std::nullopt;
    return value;
}

std::optional<ColorMode> ParseColourArgument(const std::string& text) {
    const std::optional<int> value = ParseIntArgument(text);
    if (!value || *value < 0 || *value > 2) return std::nullopt;
    return static_cast<ColorMode>(*value);
}

}  // namespace velmora::cli
