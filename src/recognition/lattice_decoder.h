#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace velmora {

// One reading of a cut: a two-byte label (or " " for a rejected cut) and
// its score, higher is better.
struct LatticeNode {
    std::string text;
    double score = 0.0;
    int link = -1;
};

// One candidate cut of a text line and its readings.
struct CutRecord {
    cv::Rect rect;  // x, y, width, height inside the region
    double bestDistance = 0.0;
    std::vector<LatticeNode> nodes;
};

// Picks the sequence of non-overlapping cuts that reads best from left to
// right and returns the concatenation of its node texts. Paths are rated by
// their mean node score, so cutting a character into more pieces earns
// nothing by itself. A cut wider than `characterWidth` columns counts as
// many nodes as it is characters wide (0: every cut counts once), so one
// cut across two characters earns nothing by itself either.
std::string DecodeLattice(std::vector<CutRecord> records, int characterWidth = 0);

}  // namespace velmora
