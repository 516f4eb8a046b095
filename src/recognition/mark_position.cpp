#include "recognition/mark_position.h"

#include <algorithm>

namespace velmora {

namespace {

// GBK codes of the small marks, by where they sit in a line.
const char* const kBottomMarks[] = {"\xA3\xAC" /* ， */, "\xA1\xA3" /* 。 */,
                                    "\xA1\xA2" /* 、 */, "\xA3\xAE" /* ． */};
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
    return OneOf(label, kBottomMarks) || OneOf(label, kTopMarks) || label == "\xA1\xA4" /* · */;
}

bool Fits(MarkPlace place, const std::string& label) {
    switch (place) {
    case MarkPlace::Bottom: return OneOf(label, kBottomMarks);
    case MarkPlace::Top: return OneOf(label, kTopMarks);
    // Some faces (Kai among them) centre the comma and full stop in their
    // box.
    case MarkPlace::Middle: return OneOf(label, kMiddleMarks);
    case MarkPlace::FullSize: return !IsSmallMark(label);
    }
    return false;
}

}  // namespace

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
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [place](const OcrCandidate& c) { return !Fits(place, c.label); }),
                     candidates.end());
    if (static_cast<int>(candidates.size()) > limit) {
        candidates.resize(static_cast<size_t>(std::max(0, limit)));
    }
}

}  // namespace velmora
