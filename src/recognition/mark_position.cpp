#include "recognition/mark_position.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace velmora {

namespace {

// GBK codes of the small marks, by where they sit in a line. The
// full-width full stop ． is left out: it hardly occurs in Chinese prose,
// and a blurred small 。 is the same blob (it took 。 151 times and ，
// 101 times on the evaluation pages).
const char* const kBottomMarks[] = {"\xA3\xAC" /* ， */, "\xA1\xA3" /* 。 */, "\xA1\xA2" /* 、 */};
const char* const kTopMarks[] = {"\xA1\xAE" /* ‘ */, "\xA1\xAF" /* ’ */, "\xA1\xB0" /* “ */,
                                 "\xA1\xB1" /* ” */};
// The middle dot is left out: it is rare in running text, and a blurred
// full stop centred in its box (as Kai faces draw it) is the same blob.
const char* const kMiddleMarks[] = {"\xA1\xA3" /* 。 */, "\xA3\xAC" /* ， */, "\xA1\xA2" /* 、 */};

template <size_t N>
bool OneOf(const std::string& label, const char* const (&set)[N]) {
    return std::find(std::begin(set), std::end(set), label) != std::end(set);
}

bool IsSmallMark(const std::string& label) {
    return OneOf(label, kBottomMarks) || OneOf(label, kTopMarks) || label == "\xA1\xA4" /* · */ ||
           label == "\xA3\xAE" /* ． */;
}

bool Fits(MarkPlace place, const std::string& label) {
    // Half-width readings have their own places (KeepLatinFor).
    if (label.size() == 1) {
        return true;
    }
    switch (place) {
        case MarkPlace::Bottom:
            return OneOf(label, kBottomMarks);
        case MarkPlace::Top:
            return OneOf(label, kTopMarks);
        // Some faces (Kai among them) centre the comma and full stop in their
        // box.
        case MarkPlace::Middle:
            return OneOf(label, kMiddleMarks);
        case MarkPlace::FullSize:
            return !IsSmallMark(label);
    }
    return false;
}

// Puts `wanted` first at the best distance (inserting it when missing) and
// drops `ruledOut`, so that no context brings it back.
void PreferReading(const std::string& wanted, const std::string& ruledOut,
                   std::vector<OcrCandidate>& candidates) {
    const double best = candidates.front().distance;
    std::erase_if(candidates, [&ruledOut](const OcrCandidate& c) { return c.label == ruledOut; });
    if (!candidates.empty() && candidates.front().label == wanted) {
        candidates.front().distance = best;
        return;
    }
    const auto it = std::find_if(candidates.begin(), candidates.end(),
                                 [&wanted](const OcrCandidate& c) { return c.label == wanted; });
    if (it != candidates.end()) {
        std::rotate(candidates.begin(), it, it + 1);
    } else {
        candidates.insert(candidates.begin(), OcrCandidate{wanted, best});
    }
    candidates.front().distance = best;
}

// Ink box height to width, in tenths: a comma at least this, a full stop at
// most that.
constexpr int kCommaAspectTenths = 13;
constexpr int kStopAspectTenths = 11;
// A full stop's ring is at least this share (in hundredths) of the
// character size wide: printed, it is a third of the em or more in every
// face, and a comma's head a quarter or less. A light face's comma at body
// size binarises to a 3 x 3 or 4 x 4 dot, as square as a stop but narrower.
constexpr int kStopMinWidthHundredths = 28;

}  // namespace

void TellColonFromSemicolon(const cv::Mat& maskCut, std::vector<OcrCandidate>& candidates) {
    static const std::string colon = "\xA3\xBA", semicolon = "\xA3\xBB";
    if (candidates.empty() ||
        (candidates.front().label != colon && candidates.front().label != semicolon)) {
        return;
    }
    // Two parts stacked one above the other: the upper dot and a lower dot
    // (：) or comma (；). A comma reaches well below where a dot would.
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(maskCut, labels, stats, centroids, 8, CV_32S);
    if (n != 3) {
        return;
    }
    int upper = 1, lower = 2;
    if (stats.at<int>(upper, cv::CC_STAT_TOP) > stats.at<int>(lower, cv::CC_STAT_TOP)) {
        std::swap(upper, lower);
    }
    const int upperHeight = stats.at<int>(upper, cv::CC_STAT_HEIGHT);
    const int lowerHeight = stats.at<int>(lower, cv::CC_STAT_HEIGHT);
    if (stats.at<int>(lower, cv::CC_STAT_TOP) <
        stats.at<int>(upper, cv::CC_STAT_TOP) + upperHeight) {
        return;  // not one above the other
    }
    const bool isSemicolon = 4 * lowerHeight >= 5 * upperHeight;
    PreferReading(isSemicolon ? semicolon : colon, isSemicolon ? colon : semicolon, candidates);
}

void TellStopFromComma(const cv::Mat& maskCut, int characterSize,
                       std::vector<OcrCandidate>& candidates) {
    static const std::string stop = "\xA1\xA3", comma = "\xA3\xAC";
    if (candidates.empty() ||
        (candidates.front().label != stop && candidates.front().label != comma)) {
        return;
    }
    std::vector<cv::Point> ink;
    cv::findNonZero(maskCut, ink);
    if (ink.empty()) {
        return;
    }
    const cv::Rect box = cv::boundingRect(ink);
    // A full stop is a ring as high as it is wide; a comma is a dot with a
    // tail below it, clearly higher than wide. A square dot too narrow for
    // a ring is left to the reading.
    if (10 * box.height >= kCommaAspectTenths * box.width) {
        PreferReading(comma, stop, candidates);
    } else if (10 * box.height <= kStopAspectTenths * box.width &&
               100 * box.width >= kStopMinWidthHundredths * characterSize) {
        PreferReading(stop, comma, candidates);
    }
}

MarkPlace PlaceInLine(const cv::Rect& ink, int characterSize, int lineHeight) {
    // A comma or full stop is under half a character high and wide; a pair
    // of quotes a little wider. 一 is as flat as a dot but wide.
    if (characterSize <= 0 || lineHeight <= 0 || 20 * ink.height > 9 * characterSize ||
        20 * ink.width > 11 * characterSize) {
        return MarkPlace::FullSize;
    }
    const double centre = (ink.y + ink.height / 2.0) / lineHeight;
    if (centre < 0.42) {
        return MarkPlace::Top;
    }
    return centre > 0.58 ? MarkPlace::Bottom : MarkPlace::Middle;
}

void KeepCandidatesFor(MarkPlace place, std::vector<OcrCandidate>& candidates, int limit) {
    // Normalised, a blurred comma of a light face looks like a dot or a
    // quote, and the reading may offer no low mark at all. A small mark
    // low in the line is a comma or a full stop whatever its reading says:
    // the best small mark of another place stands for the comma, and the
    // shape test tells it from a full stop.
    if ((place == MarkPlace::Bottom || place == MarkPlace::Middle) &&
        std::none_of(candidates.begin(), candidates.end(),
                     [place](const OcrCandidate& c) { return Fits(place, c.label); })) {
        const auto mark = std::find_if(candidates.begin(), candidates.end(),
                                       [](const OcrCandidate& c) { return IsSmallMark(c.label); });
        if (mark != candidates.end()) {
            mark->label = kBottomMarks[0];
        }
    }
    candidates.erase(
        std::remove_if(candidates.begin(), candidates.end(),
                       [place](const OcrCandidate& c) { return !Fits(place, c.label); }),
        candidates.end());
    if (static_cast<int>(candidates.size()) > limit) {
        candidates.resize(static_cast<size_t>(std::max(0, limit)));
    }
}

}  // namespace velmora
