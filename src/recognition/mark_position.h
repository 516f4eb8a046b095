#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "recognition/ocr_interface.h"

namespace velmora {

// Where a cut sits in its text line, as far as punctuation is concerned.
// Normalization scales every cut to the same size, so a full stop looks
// like ｏ, a comma like a closing quote and a dot like a blot; only the
// cut's size and height in the line tell them apart.
enum class MarkPlace {
    FullSize,  // a character-sized cut: never a small mark
    Top,       // a small mark high in the line: quotes
    Middle,    // a small mark at mid height: a centred comma or full stop
    Bottom,    // a small mark low in the line: comma, full stop, pause mark
};

// The place of an ink box (`ink`, in line coordinates) in a line of
// `lineHeight` rows whose characters are about `characterSize` pixels.
MarkPlace PlaceInLine(const cv::Rect& ink, int characterSize, int lineHeight);

// Keeps the candidates (best first) a cut at `place` can be: small marks
// only the marks of their place, character-sized cuts anything but the
// small marks. At most `limit` are kept.
void KeepCandidatesFor(MarkPlace place, std::vector<OcrCandidate>& candidates, int limit);

}  // namespace velmora
