/*
 * Scores a page's OCR character cuts against truth boxes. Each printed character is counted as
 * right, misread, merged, split or lost, and read cuts that cover no character are counted as
 * extra. Each truth glyph is also cut again from the greyscale page at three scale factors and
 * shown to the classifier alone, which gives the oracle counts. LoadTruthBoxes supplies the truth
 * list, and CutTally::Add sums per-page tallies into a total.
 */
#include "cut_diagnosis.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <opencv2/imgproc.hpp>

#include "recognition/ocr_binarize.h"
#include "recognition/ocr_text.h"

namespace velmora::tune {

// The order must follow the OracleWay enum, since both are indexed by the same way number.
const char* const kOracleWayNames[kOracleWays] = {"as is", "x2", "to 32"};

// Counts are summed field by field, and misread keys from o are added or merged into this map.
void CutTally::Add(const CutTally& o) {
    glyphs += o.glyphs;
    right += o.right;
    misread += o.misread;
    merged += o.merged;
    split += o.split;
    lost += o.lost;
    extra += o.extra;
    for (int w = 0; w < kOracleWays; ++w) oracleRight[w] += o.oracleRight[w];
    for (const auto& [pair, n] : o.oracleMisreads) oracleMisreads[pair] += n;
}

std::vector<TruthGlyph> LoadTruthBoxes(const std::string& path) {
    std::vector<TruthGlyph> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        TruthGlyph g;
        std::string x, y, w, h;
        // Lines with fewer than five tab-separated fields are skipped, and std::stoi throws on a
        // non-numeric coordinate.
        if (std::getline(fields, g.utf8, '\t') && std::getline(fields, x, '\t') &&
            std::getline(fields, y, '\t') && std::getline(fields, w, '\t') &&
            std::getline(fields, h, '\t')) {
            g.box = cv::Rect(std::stoi(x), std::stoi(y), std::stoi(w), std::stoi(h));
            out.push_back(g);
        }
    }
    return out;
}

namespace {

// The classifier's first reading of the character in `box` when the page
// around it is scaled by `factor` before binarisation; empty when there is
// no ink.
std::string OracleReading(const cv::Mat& grey, const cv::Rect& box, double factor,
                          COCRInterface& classifier) {
    // The binarisation is local (block 11, stroke window 5): a margin of
    // 20 pixels gives the same mask as the whole page.
    const int margin = 20;
    const cv::Rect page(0, 0, grey.cols, grey.rows);
    // The margin is clipped to the page, so region is empty only when the box lies wholly off the
    // page.
    const cv::Rect region =
        cv::Rect(box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin) &
        page;
    if (region.empty()) return {};
    cv::Mat g = grey(region);
    if (factor != 1.0) cv::resize(g, g, cv::Size(), factor, factor, cv::INTER_CUBIC);
    const cv::Mat mask = 255 - FineBinary(g, kFineThresholdConstant);
    const cv::Mat inverted = 255 - g;
    // The truth box is widened by one pixel on each side and mapped into the scaled crop: with
    // box.x 30, region.x 10 and factor 2 it starts at (30-10-1)*2 = 38.
    const cv::Rect inBox = cv::Rect(static_cast<int>((box.x - region.x - 1) * factor),
                                    static_cast<int>((box.y - region.y - 1) * factor),
                                    static_cast<int>((box.width + 2) * factor),
                                    static_cast<int>((box.height + 2) * factor)) &
                           cv::Rect(0, 0, g.cols, g.rows);
    std::vector<cv::Point> ink;
    cv::findNonZero(mask(inBox), ink);
    if (ink.empty()) return {};
    // The ink's bounding rectangle is relative to inBox, so adding inBox.tl() moves it back into
    // crop coordinates.
    const cv::Rect cut = cv::boundingRect(ink) + inBox.tl();
    cv::Mat image = CharacterImage(mask(cut), inverted(cut));
    std::vector<OcrCandidate> candidates;
    if (!classifier.Recognize(image, 1, candidates) || candidates.empty()) return {};
    // A label that cannot be converted gives an empty reading, which is treated like no ink.
    return OcrTextToUtf8(candidates.front().label).value_or("");
}

double Overlap(const cv::Rect& a, const cv::Rect& b) { return (a & b).area(); }

}  // namespace

CutTally DiagnosePage(const cv::Mat& page, const std::vector<RegionText>& lines,
                      const std::vector<TruthGlyph>& truth, COCRInterface& classifier, int size) {
    CutTally t;
    cv::Mat grey = page;
    // Single-channel pages are used without conversion.
    if (page.channels() == 3) cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
    struct Read {
        cv::Rect box;
        std::string utf8;
        bool used = false;
    };
    std::vector<Read> reads;
    for (const RegionText& region : lines) {
        for (const OcrCharacter& c : region.characters) {
            reads.push_back({c.box, OcrTextToUtf8(c.label).value_or(""), false});
        }
    }
    // The third factor scales the character up to 32 pixels but never shrinks it: size 16 gives
    // 2.0, while size 40 gives 1.0.
    const double factors[kOracleWays] = {1.0, 2.0, std::max(1.0, 32.0 / size)};
    for (const TruthGlyph& g : truth) {
        ++t.glyphs;
        double bestIou = 0;
        Read* best = nullptr;
        Read* most = nullptr;  // the read cut covering most of the character
        double mostShare = 0;
        for (Read& r : reads) {
            const double inter = Overlap(g.box, r.box);
            if (inter <= 0) continue;
            // A 10x10 truth box wholly inside a 10x20 cut gives 100 / (100 + 200 - 100) = 0.5,
            // which still counts as cut as printed.
            const double iou = inter / (g.box.area() + r.box.area() - inter);
            if (iou > bestIou) {
                bestIou = iou;
                best = &r;
            }
            if (inter / g.box.area() > mostShare) {
                mostShare = inter / g.box.area();
                most = &r;
            }
            // A cut is marked used when at least 30% of its own area lies in this glyph, and
            // several glyphs may mark the same cut.
            if (inter >= 0.3 * r.box.area()) r.used = true;
        }
        if (best && bestIou >= 0.5) {
            ++(best->utf8 == g.utf8 ? t.right : t.misread);
        } else if (most && mostShare >= 0.3) {
            // The cut holds most of it but is much larger: it took in a
            // neighbour; else it holds only a part.
            ++(most->box.area() > 1.6 * g.box.area() ? t.merged : t.split);
        } else {
            ++t.lost;
        }
        for (int w = 0; w < kOracleWays; ++w) {
            const std::string read = OracleReading(grey, g.box, factors[w], classifier);
            if (read == g.utf8) {
                ++t.oracleRight[w];
            } else if (w == kOracleAsIs) {
                // Only the as-is way records misreads, and an empty reading is shown as the
                // empty-set sign.
                ++t.oracleMisreads[g.utf8 + "\u2192" + (read.empty() ? "\u2205" : read)];
            }
        }
    }
    // Cuts that no glyph marked as used are counted as extra.
    for (const Read& r : reads) t.extra += r.used ? 0 : 1;
    return t;
}

}  // namespace velmora::tune
