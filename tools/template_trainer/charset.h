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
    // Rough share of this character in running Chinese text. Normalization
    // makes some classes indistinguishable (一 and －, 。 and ｏ, ， and ’);
    // the share decides between them the way a reader would.
    double frequency = 0;
};

// The share of an average level-1 character; frequencies are weighed
// against it.
constexpr double kLevelOneShare = 2.5e-4;
// Bounds of a Han character's share when it comes from measured
// frequencies: beyond them a look-alike could never win however clear.
constexpr double kRareHanShare = 1e-6;
constexpr double kCommonHanShare = 1e-2;

// GB2312 level 1 (3755 characters), common Chinese punctuation, full-width
// digits and letters, in that order. Empty if iconv cannot convert.
std::vector<TrainClass> TrainingCharset();

// Printable half-width ASCII (! to ~), each labelled with its own single
// byte (ASCII text is GBK text as it is). Letters and digits at the share of
// a level-1 character, the symbols of numbers, dates and addresses a little
// below, rare symbols well below, so that a look-alike goes to the common
// one (l before |, ' before `).
std::vector<TrainClass> LatinCharset();

}  // namespace velmora::trainer
