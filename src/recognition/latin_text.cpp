#include "recognition/latin_text.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include <opencv2/imgproc.hpp>

#include "recognition/doc_ocr.h"

namespace velmora {

namespace {

// Marks that are small whatever the size of the print: never a reading of a
// character-sized cut.
constexpr std::string_view kAlwaysSmall = ".,'`\"^";
// Marks that can sit at each place of a line. A hyphen's centre lies a
// little below the middle of a line of Chinese characters, and at its
// middle in a line of Latin letters.
constexpr std::string_view kTopLatin = "'`\"^*~-";
constexpr std::string_view kMiddleLatin = "-~*=.,:;";
constexpr std::string_view kBottomLatin = ".,_-:;";

// Bars, at most this share of the character size wide as half-width glyphs.
constexpr std::string_view kBars = "-_~=";
constexpr double kWidestBar = 0.6;
// Letters whose lower and upper case are one shape, drawn smaller.
constexpr std::string_view kCaseAlike = "cosuvwxzCOSUVWXZ";
// Glyphs that stand on the baseline, and those whose top is the cap height
// or the x-height, when their reading is sure of its case.
constexpr std::string_view kOnBaseline = "abdefhiklmnrtABDEFGHIKLMNRT123456789";
// (Not l, I and 1: a stroke of n or m cut apart reads as them.)
constexpr std::string_view kCapHeight = "ABDEFGHKLMNRT23456789bdfhk";
constexpr std::string_view kXHeight = "aemnr";
// Typical proportions of the faces Chinese documents use: the x-height is
// about 0.72 of the cap height, and the cap height about 0.82 of a Chinese
// character's ink height.
constexpr double kXToCap = 0.72;
constexpr double kCapToCharacter = 0.82;
// Glyphs at least as high as a capital in every face (case-alike letters
// and t, whose height varies, left out).
constexpr std::string_view kAlwaysTall = "ABDEFGHIJKLMNPQRTYbdfhkl0123456789|!?()[]{}";
// A line's Latin heights are trusted from this many glyphs of each kind.
constexpr int kLineSamples = 3;
// What a tall reading of a cut no higher than an x-height loses (score
// points of 1 - distance).
constexpr double kShortTallPenalty = 0.3;
// Letters and marks drawn like the digits one and zero.
constexpr std::string_view kLikeOne = "lI|";
constexpr std::string_view kLikeZero = "oO";
constexpr std::string_view kLikeNine = "q";
// A word space: a gap of more than this share of the line's character size
// between the cuts. The cuts hold the binarised ink, which the lens's blur
// widens: on the photographed form pages the gaps between letters are at
// most 0.18 of the character size there and word spaces at least 0.22.
constexpr double kSpaceShare = 0.2;
constexpr double kDigitSpaceShare = 0.3;
// ... and wider than this many times the line's median gap between
// half-width characters, when it has this many such gaps.
constexpr double kUsualGapFactor = 2.0;
constexpr size_t kUsualGapSamples = 6;
// A mark followed (an opening bracket: preceded) by at least this share of
// the character size of blank sits in a full-width cell: a Chinese mark.
// After a half-width mark comes at most a word space.
constexpr double kFullWidthCellGap = 0.5;
// A colon or semicolon centred in a full-width cell has this share of the
// character size of blank on its two sides together; a half-width one
// followed by a word space about 0.4.
constexpr double kCentredCellGap = 0.6;
// A Latin comma's ink is at least this many tenths as high as wide (a dot
// and its tail), a full stop's at most that.
constexpr int kLatinCommaAspectTenths = 14;
constexpr int kLatinStopAspectTenths = 11;

bool In(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

// Full-width marks and symbols (GBK rows 1 and 3 that are not letters or
// digits).
bool IsChineseMark(const std::string& label) {
    if (label.size() != 2) {
        return false;
    }
    const unsigned char lead = static_cast<unsigned char>(label[0]);
    return lead == 0xA1 || (lead == 0xA3 && !IsFullWidthAsciiForm(label));
}

int Median(std::vector<int> v) {
    const auto middle = v.begin() + static_cast<long>(v.size() / 2);
    std::nth_element(v.begin(), middle, v.end());
    return *middle;
}

}  // namespace

bool IsHalfWidth(const std::string& label) {
    return label.size() == 1 && label[0] > ' ' && label[0] < 0x7F;
}

bool IsFullWidthAsciiForm(const std::string& label) {
    if (label.size() != 2 || static_cast<unsigned char>(label[0]) != 0xA3) {
        return false;
    }
    // Row 3 holds the full-width forms of ASCII; of them Chinese text uses
    // its own marks, which keep their readings (a half-width reading in a
    // full-width cell turns into them too).
    static const std::string kChineseMarks = "\xAC\xBA\xBB\xA1\xBF\xA8\xA9";
    return kChineseMarks.find(label[1]) == std::string::npos;
}

void KeepLatinFor(MarkPlace place, std::vector<OcrCandidate>& candidates, double widthShare) {
    std::erase_if(candidates, [place, widthShare](const OcrCandidate& c) {
        if (!IsHalfWidth(c.label)) {
            return false;
        }
        const char ch = c.label[0];
        // A bar as wide as a Chinese character is 一, not a hyphen.
        if (In(kBars, ch) && widthShare > kWidestBar) {
            return true;
        }
        switch (place) {
            case MarkPlace::FullSize:
                return In(kAlwaysSmall, ch);
            case MarkPlace::Top:
                return !In(kTopLatin, ch);
            case MarkPlace::Middle:
                return !In(kMiddleLatin, ch);
            case MarkPlace::Bottom:
                return !In(kBottomLatin, ch);
        }
        return true;
    });
}

LatinLine MeasureLatinLine(const std::vector<OcrCharacter>& characters, int characterSize) {
    LatinLine line;
    std::vector<int> bottoms, capTops, xTops;
    for (const OcrCharacter& c : characters) {
        if (!IsHalfWidth(c.label)) {
            continue;
        }
        const char ch = c.label[0];
        if (In(kOnBaseline, ch)) {
            bottoms.push_back(c.box.y + c.box.height);
        }
        if (In(kCapHeight, ch)) {
            capTops.push_back(c.box.y);
        }
        if (In(kXHeight, ch)) {
            xTops.push_back(c.box.y);
        }
    }
    if (bottoms.empty()) {
        return line;
    }
    line.baseline = Median(bottoms);
    line.capSamples = static_cast<int>(capTops.size());
    line.xSamples = static_cast<int>(xTops.size());
    double cap = 0, x = 0;
    if (capTops.size() >= 2) {
        cap = line.baseline - Median(capTops);
    }
    if (!xTops.empty()) {
        x = line.baseline - Median(xTops);
    }
    if (cap <= 0 && x <= 0) {
        cap = kCapToCharacter * characterSize;
    }
    if (cap <= 0) {
        cap = x / kXToCap;
    }
    if (x <= 0 || x >= cap) {
        x = kXToCap * cap;
    }
    line.cap = cap;
    line.x = x;
    line.valid = true;
    return line;
}

void SettleLatinCase(std::vector<OcrCharacter>& characters, int characterSize) {
    const LatinLine line = MeasureLatinLine(characters, characterSize);
    if (!line.valid) {
        return;
    }
    const int baseline = line.baseline;
    const double cap = line.cap, x = line.x;
    const double capTop = baseline - cap, xTop = baseline - x;
    for (OcrCharacter& c : characters) {
        if (!IsHalfWidth(c.label)) {
            continue;
        }
        char& ch = c.label[0];
        const int top = c.box.y, bottom = c.box.y + c.box.height;
        if (In(kCaseAlike, ch) || ch == '0') {
            // Nearer the cap height or the x-height at the top, and standing
            // on the baseline (a descender's p is not a P).
            const bool tall = top < (capTop + xTop) / 2;
            if (ch == '0' || ch == 'O' || ch == 'o') {
                if (!tall) {
                    ch = 'o';
                } else if (ch == 'o') {
                    ch = 'O';
                }
            } else {
                ch = static_cast<char>(tall ? std::toupper(ch) : std::tolower(ch));
            }
        } else if (ch == 'p' || ch == 'P') {
            const bool descends = bottom > baseline + x / 4;
            ch = descends ? 'p' : 'P';
        } else if (ch == '-' || ch == '_') {
            // The same bar: an underscore lies on the baseline, a hyphen
            // halfway up to the x-height.
            const double centre = (top + bottom) / 2.0;
            ch = centre > baseline - x / 6 ? '_' : '-';
        } else if (ch == ',' || ch == '\'') {
            // A comma hangs from the baseline, an apostrophe from the cap
            // height, above the x-height.
            const double centre = (top + bottom) / 2.0;
            ch = centre < xTop ? '\'' : ',';
        }
    }
}

void SettleMarkWidths(std::vector<OcrCharacter>& characters, int characterSize) {
    struct Pair {
        char half;
        const char* full;
    };
    static const Pair kPairs[] = {{',', "\xA3\xAC"}, {':', "\xA3\xBA"}, {';', "\xA3\xBB"},
                                  {'!', "\xA3\xA1"}, {'?', "\xA3\xBF"}, {')', "\xA3\xA9"},
                                  {'(', "\xA3\xA8"}};
    static const std::string kFullOpen = "\xA3\xA8";
    const double wide = kFullWidthCellGap * characterSize;
    bool fullOpen = false;  // the last opening bracket was a full-width one
    for (size_t i = 0; i < characters.size(); ++i) {
        OcrCharacter& c = characters[i];
        if (c.label == kFullOpen) {
            fullOpen = true;
        }
        if (!IsHalfWidth(c.label)) {
            continue;
        }
        for (const Pair& p : kPairs) {
            if (c.label[0] != p.half) {
                continue;
            }
            const int before = i > 0 ? c.box.x - characters[i - 1].box.br().x : -1;
            const int after =
                i + 1 < characters.size() ? characters[i + 1].box.x - c.box.br().x : -1;
            bool full = false;
            if (p.half == '(') {
                // An opening bracket's blank lies before it.
                full = before >= wide;
                fullOpen = full;
            } else if (p.half == ')') {
                // A closing bracket closes what was opened.
                full = fullOpen || after >= wide;
                fullOpen = false;
            } else if (p.half == ':' || p.half == ';') {
                // Centred in its cell, with blank on both sides.
                full =
                    before >= 0 && after >= 0 && before + after >= kCentredCellGap * characterSize;
                full = full || after >= wide;
            } else {
                // Chinese text puts its own marks after Chinese characters.
                const bool afterChinese = i > 0 && characters[i - 1].label.size() == 2 &&
                                          !IsChineseMark(characters[i - 1].label);
                full = after >= wide || (afterChinese && (after < 0 || after >= wide / 2));
            }
            if (full) {
                c.label = p.full;
            }
            break;
        }
    }
}

void TellLatinStopFromComma(const cv::Mat& maskCut, std::vector<OcrCandidate>& candidates) {
    if (candidates.empty() ||
        (candidates.front().label != "." && candidates.front().label != ",")) {
        return;
    }
    std::vector<cv::Point> ink;
    cv::findNonZero(maskCut, ink);
    if (ink.empty()) {
        return;
    }
    const cv::Rect box = cv::boundingRect(ink);
    const bool comma = 10 * box.height >= kLatinCommaAspectTenths * box.width;
    const bool stop = 10 * box.height <= kLatinStopAspectTenths * box.width;
    if (!comma && !stop) {
        return;
    }
    const std::string wanted = comma ? "," : ".";
    const double best = candidates.front().distance;
    std::erase_if(candidates, [&wanted](const OcrCandidate& c) {
        return (c.label == "." || c.label == ",") && c.label != wanted;
    });
    candidates.insert(candidates.begin(), OcrCandidate{wanted, best});
    // No second copy of the wanted reading further down.
    const auto again = std::find_if(candidates.begin() + 1, candidates.end(),
                                    [&wanted](const OcrCandidate& c) { return c.label == wanted; });
    if (again != candidates.end()) {
        candidates.erase(again);
    }
}

void SettleDigitsAmongDigits(std::vector<OcrCharacter>& characters) {
    // A word: a run of half-width characters without a space.
    for (size_t first = 0; first < characters.size();) {
        size_t last = first;
        while (last < characters.size() && IsHalfWidth(characters[last].label) &&
               (last == first || !characters[last].spaceBefore)) {
            ++last;
        }
        if (last == first) {
            ++first;
            continue;
        }
        bool digits = false, letters = false;
        for (size_t i = first; i < last; ++i) {
            const char ch = characters[i].label[0];
            digits = digits || std::isdigit(static_cast<unsigned char>(ch));
            letters = letters || (std::isalpha(static_cast<unsigned char>(ch)) &&
                                  !In(kLikeOne, ch) && !In(kLikeZero, ch) && !In(kLikeNine, ch));
        }
        if (digits && !letters) {
            for (size_t i = first; i < last; ++i) {
                char& ch = characters[i].label[0];
                if (In(kLikeOne, ch)) {
                    ch = '1';
                } else if (In(kLikeZero, ch)) {
                    ch = '0';
                } else if (In(kLikeNine, ch)) {
                    ch = '9';
                }
            }
        }
        first = last;
    }
}

bool DoubtShortTallReadings(const std::vector<OcrCharacter>& characters, int characterSize,
                            std::vector<CutRecord>& records) {
    const LatinLine line = MeasureLatinLine(characters, characterSize);
    if (!line.valid || line.capSamples < kLineSamples || line.xSamples < kLineSamples) {
        return false;
    }
    const double least = (line.x + line.cap) / 2;
    bool changed = false;
    for (CutRecord& r : records) {
        if (r.rect.height >= least) {
            continue;
        }
        for (LatticeNode& n : r.nodes) {
            if (IsHalfWidth(n.text) && In(kAlwaysTall, n.text[0])) {
                n.score = std::max(0.0, n.score - kShortTallPenalty);
                changed = true;
            }
        }
    }
    return changed;
}

void MarkWordSpaces(std::vector<OcrCharacter>& characters, int characterSize) {
    // Monospaced Latin (the Kai faces' own, typewriter faces) leaves wide
    // gaps beside narrow letters: a word space is also wider than twice the
    // line's usual gap between half-width letters.
    std::vector<int> gaps;
    for (size_t i = 1; i < characters.size(); ++i) {
        if (IsHalfWidth(characters[i - 1].label) && IsHalfWidth(characters[i].label)) {
            gaps.push_back(characters[i].box.x - characters[i - 1].box.br().x);
        }
    }
    const double usual = gaps.size() >= kUsualGapSamples ? kUsualGapFactor * Median(gaps) : 0;
    for (size_t i = 1; i < characters.size(); ++i) {
        const OcrCharacter& before = characters[i - 1];
        OcrCharacter& c = characters[i];
        if (!IsHalfWidth(before.label) && !IsHalfWidth(c.label)) {
            continue;
        }
        // A Chinese mark's blank is its own cell.
        if (IsChineseMark(before.label) || IsChineseMark(c.label)) {
            continue;
        }
        const int gap = c.box.x - before.box.br().x;
        // Digits sit in cells of one width, so a narrow one (1) stands
        // further from its neighbours than letters do.
        const bool digits = IsHalfWidth(before.label) && IsHalfWidth(c.label) &&
                            std::isdigit(static_cast<unsigned char>(before.label[0])) &&
                            std::isdigit(static_cast<unsigned char>(c.label[0]));
        c.spaceBefore =
            gap > std::max(usual, (digits ? kDigitSpaceShare : kSpaceShare) * characterSize);
    }
}

}  // namespace velmora
