#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "recognition/doc_ocr.h"
#include "recognition/ocr_interface.h"

namespace velmora::tune {

// One printed character and its ink box on the cut page.
struct TruthGlyph {
    std::string utf8;
    cv::Rect box;
};

// Reads NAME.boxes.tsv of the evaluation set; empty when it is missing.
std::vector<TruthGlyph> LoadTruthBoxes(const std::string& path);

// Ways an isolated, correctly placed character is prepared for the
// classifier in the oracle test: as the page gives it, and from the page
// scaled up before binarisation.
enum OracleWay { kOracleAsIs, kOracleTwice, kOracleTo32, kOracleWays };
extern const char* const kOracleWayNames[kOracleWays];

// Where each printed character went when a page was read.
struct CutTally {
    long glyphs = 0;
    long right = 0;    // cut as printed and read right
    long misread = 0;  // cut as printed, read as another character
    long merged = 0;   // inside a cut that spans more than the character
    long split = 0;    // only a part of it in the best overlapping cut
    long lost = 0;     // no cut overlaps it (line or region lost, rejected)
    long extra = 0;    // cuts over no printed character
    // The printed characters read right when each is cut exactly along its
    // box and shown to the classifier alone.
    std::array<long, kOracleWays> oracleRight{};
    // What the classifier read instead, as the page gives the character:
    // "printed→read" and how often.
    std::map<std::string, long> oracleMisreads;
    void Add(const CutTally& o);
};

// Matches the page's read characters (`lines`, page pixels) to the printed
// ones and rates every printed character alone in each oracle way.
// `size` is the print's character size in pixels on the page.
CutTally DiagnosePage(const cv::Mat& page, const std::vector<RegionText>& lines,
                      const std::vector<TruthGlyph>& truth, COCRInterface& classifier, int size);

}  // namespace velmora::tune
