#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::trainer {

// One class the template learns: its two-byte GBK label and the Unicode
// code point the fonts are asked for.
struct TrainClass {
    std::string gbk;
    char32_t codePoint = 0;
};

// GB2312 level 1 (3755 characters), common Chinese punctuation, full-width
// digits and letters, in that order. Empty if iconv cannot convert.
std::vector<TrainClass> TrainingCharset();

}  // namespace velmora::trainer
