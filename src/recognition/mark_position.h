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
// small marks. At most `limit` are kept. A low small mark that reads only
// as small marks of other places (．·‘’) is kept as the comma.
void KeepCandidatesFor(MarkPlace place, std::vector<OcrCandidate>& candidates, int limit);

// A cut read as a colon or a semicolon is told apart by its two parts: the
// lower one as high as the upper dot is a colon's dot, one at least a
// quarter higher is a semicolon's comma. The reading that fits comes first,
// at the best distance. Cuts read as anything else, or not in exactly two
// stacked parts, are left alone.
void TellColonFromSemicolon(const cv::Mat& maskCut, std::vector<OcrCandidate>& candidates);

// A cut read as a full stop or a comma is told apart by its ink's shape: a
// ring about as high as wide (at most 1.1) and at least 0.28 of
// `characterSize` wide is a full stop, a mark at least 1.3 times as high as
// wide (a dot and its tail) a comma. In between, or read as anything else,
// the cut is left alone.
void TellStopFromComma(const cv::Mat& maskCut, int characterSize,
                       std::vector<OcrCandidate>& candidates);

}  // namespace velmora
