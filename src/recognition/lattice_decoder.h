#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace velmora {

class CharLanguageModel;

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

// A cut on the chosen path and what it reads as.
struct DecodedCut {
    std::string text;
    cv::Rect rect;
    double score = 0;  // the node's own score (1 − distance), before any scaling
};

// Picks the sequence of non-overlapping cuts that reads best from left to
// right and returns the concatenation of its node texts. Paths are rated by
// their mean node score, so cutting a character into more pieces earns
// nothing by itself. A cut wider than `characterWidth` columns counts as
// many nodes as it is characters wide (0: every cut counts once), so one
// cut across two characters earns nothing by itself either.
std::string DecodeLattice(std::vector<CutRecord> records, int characterWidth = 0,
                          std::vector<DecodedCut>* path = nullptr);

// Context for the lattice: a character language model and its weight in
// score points (a node's score is 10 × (1 − distance)) per unit of natural
// log probability, measured against an average character.
struct LatticeContext {
    const CharLanguageModel* model = nullptr;
    double weight = 0;
};

// DecodeLattice with context: the score of a node on a path is its own
// score plus weight × (ln P(node | node before it) − ln P(average
// character)). Paths are still rated by their mean, counted as above. The
// best path is found by a forward pass that keeps, for every node, its best
// predecessor (more edges per position than without context, since each cut
// carries several readings), and read back from the best last node. With
// no model (or weight 0 and one reading per cut) prefer DecodeLattice.
std::string DecodeLattice(std::vector<CutRecord> records, int characterWidth,
                          const LatticeContext& context, std::vector<DecodedCut>* path = nullptr);

}  // namespace velmora
