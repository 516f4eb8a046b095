#include "recognition/doc_ocr.h"
#include "recognition/doc_ocr_steps.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <opencv2/imgproc.hpp>

#include "base/log.h"
#include "recognition/char_language_model.h"
#include "recognition/classifier_loader.h"
#include "recognition/latin_text.h"
#include "recognition/mark_position.h"
#include "recognition/ocr_binarize.h"
#include "recognition/paper_area.h"
#include "recognition/parallel_jobs.h"

namespace velmora {

namespace {

// Candidates the classifier is asked for per cut (all its coarse stage
// keeps), before those that cannot sit where the cut sits are dropped.
constexpr int kCandidatePool = 20;
// Reject distance for small marks.
constexpr double kSmallMarkReject = 0.64;
// A first cut at least this share of the character size that reads as a
// character nearer than this distance is taken as it is (see
// RecognizeRegion). Measured on photographed pages: settling at 0.7 and
// 0.28 halves the cuts rated and reads as well as rating every cut; closer
// to the reject distance or narrower, wrong cuts start to settle.
constexpr double kSettlingWidth = 0.7;
constexpr double kSettlingDistance = 0.28;
// How near its class a rejected character-sized cut must be to still be
// read (see RecognizeRegion): most parts, specks and joined pairs lie
// further off. On the photographed pages reading them takes the character
// error rate from 0.066 to 0.063, no page worse.
constexpr double kCharacterSizedAccept = 0.45;
// With a language model every cut carries its readings up to this many,
// no further than this from its best one: the context chooses among them.
constexpr int kContextCandidates = 5;
constexpr double kContextMargin = 0.12;
// A run of at least this many equal characters read no nearer than this on
// average is not text: a texture (wood grain, a photo, hatching) cut into
// character-sized pieces reads as one class again and again.
constexpr size_t kRepeatRun = 3;
constexpr double kRepeatDistance = 0.22;
// Runs of one half-width digit up to this long are a number's.
constexpr size_t kDigitRun = 8;
// A region read no nearer than this on average is not text (see
// DropRegionsReadFar). On the photographed evaluation pages the printed
// photo's regions read at 0.23-0.32 on average and lines of print, down to
// 14-pixel characters in faces the template never saw, at 0.25 at most; at
// 0.26 the photos lost 129 of their 140 characters and the print 3 of its
// 19,000, all three misread already.
constexpr double kRegionFarDistance = 0.26;
// Text regions: ink parts of at least kPartMinArea pixels give the print's
// part size (the upper quartile of their heights); when that is at least
// kPartMinSize, parts more than kOversizedHeight times as high or
// kOversizedWidth times as wide are rules, frames or pictures.
constexpr int kPartMinArea = 8;
constexpr int kPartMinSize = 4;
constexpr int kOversizedHeight = 4;
constexpr int kOversizedWidth = 10;
// Print whose parts are at most this high (characters of about 14 to 15
// pixels) is too small for the stroke mask alone: strokes a pixel apart
// run together in the camera's blur into dark bands wider than the stroke
// filter's window, of which it finds only the edges, and the characters
// fall apart into pieces that are cut and read apart. Its fine mask also
// takes the ink of a plain adaptive threshold (block kPlainInkBlock,
// constant kPlainInkConstant). Measured on the evaluation pages: at 14
// pixels that reads better in every face, from 17 pixels on worse.
constexpr int kSmallPrintPartSize = 15;
constexpr int kPlainInkBlock = 15;
constexpr int kPlainInkConstant = 6;
// With at least kLinesForBlockTest regions, a region more than kBlockHeight
// times as high as the median region is a picture's texture, not a line.
constexpr size_t kLinesForBlockTest = 5;
constexpr int kBlockHeight = 3;
// A region more than kSplitHeight median lines high is cut where a row holds
// at most 1/kSplitThinness of the fullest row's ink.
constexpr double kSplitHeight = 1.6;
constexpr int kSplitThinness = 8;
// A page on a whole frame turned by at least this many degrees is levelled
// before its lines are found.
constexpr double kLevelSkew = 0.5;
// Beyond this the paper's outline is no page lying askew.
constexpr double kMostSkew = 15.0;
// Cuts at most this share of the character size wide are read by the Latin
// classifier too: the widest half-width glyphs (W, M, m, @) of a face whose
// Latin is large beside its Chinese.
constexpr double kLatinMaxWidth = 0.95;
// Latin readings asked for per cut.
constexpr int kLatinPool = 8;

}  // namespace

CDocOCR::~CDocOCR() { Release(); }

void CDocOCR::Release() {
    if (m_classifier) {
        m_classifier->Unload();
    }
    m_classifier.reset();
    if (m_latinClassifier) {
        m_latinClassifier->Unload();
    }
    m_latinClassifier.reset();
}

void CDocOCR::SetClassifier(std::unique_ptr<COCRInterface> classifier) {
    m_classifier = std::move(classifier);
}

void CDocOCR::SetLatinClassifier(std::unique_ptr<COCRInterface> classifier) {
    m_latinClassifier = std::move(classifier);
}

bool CDocOCR::Initialize(const std::string& templatePath) {
    Release();
    m_classifier = LoadClassifier(templatePath);
    if (!m_classifier) {
        LogDiagnostic("[CDocOCR::Initialize] 初始化字符模板失败");
        return false;
    }
    std::error_code error;
    const std::filesystem::path latin =
        std::filesystem::path(templatePath).parent_path() / kLatinTemplateName;
    if (std::filesystem::exists(latin, error)) {
        m_latinClassifier = LoadClassifier(latin.string());
        if (!m_latinClassifier) {
            LogDiagnostic("[CDocOCR::Initialize] Latin template unusable, Chinese only: " +
                          latin.string());
        }
    }
    return true;
}

InkParts LabelInk(const cv::Mat& coarse) {
    InkParts parts;
    if (coarse.empty()) {
        return parts;
    }
    cv::Mat centroids;
    parts.count = cv::connectedComponentsWithStats(255 - coarse, parts.labels, parts.stats,
                                                   centroids, 8, CV_32S);
    return parts;
}

int PrintPartSize(const InkParts& parts) {
    std::vector<int> heights;
    for (int i = 1; i < parts.count; ++i) {
        if (parts.stats.at<int>(i, cv::CC_STAT_AREA) >= kPartMinArea) {
            heights.push_back(parts.stats.at<int>(i, cv::CC_STAT_HEIGHT));
        }
    }
    if (heights.empty()) {
        return 0;
    }
    const auto at = heights.begin() + static_cast<long>(heights.size() * 3 / 4);
    std::nth_element(heights.begin(), at, heights.end());
    return *at;
}

int PrintPartSize(const cv::Mat& coarse) { return PrintPartSize(LabelInk(coarse)); }

cv::Mat SmallPrintFineBinary(const cv::Mat& grey, int thresholdConstant) {
    cv::Mat fine = FineBinary(grey, thresholdConstant);
    cv::Mat plain;
    cv::adaptiveThreshold(grey, plain, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY,
                          kPlainInkBlock, kPlainInkConstant);
    cv::min(fine, plain, fine);  // ink (0) of either
    return fine;
}

std::vector<TextRegion> FindTextRegions(const cv::Mat& coarse, const cv::Mat& fine) {
    return FindTextRegions(LabelInk(coarse), fine);
}

std::vector<TextRegion> FindTextRegions(const InkParts& parts, const cv::Mat& fine) {
    std::vector<TextRegion> regions;
    if (parts.labels.empty() || fine.empty() || parts.labels.size() != fine.size()) {
        return regions;
    }
    cv::Mat fineInk = 255 - fine;
    // The ink's connected parts. (Smearing the outer contours only was wrong:
    // a ruled frame around the text, or a photo's outline, then hides every
    // character inside it, and its own box smeared over the whole text made
    // one region of the page.)
    const cv::Mat& labels = parts.labels;
    const cv::Mat& stats = parts.stats;
    const int n = parts.count;
    // Parts far larger than the print's parts are rules, frames and
    // pictures: they are neither smeared nor read.
    const int partSize = PrintPartSize(parts);
    std::vector<uint8_t> keep(static_cast<size_t>(n), 255);
    keep[0] = 0;
    bool anyOversized = false;
    if (partSize >= kPartMinSize) {
        for (int i = 1; i < n; ++i) {
            const bool oversized =
                stats.at<int>(i, cv::CC_STAT_HEIGHT) > kOversizedHeight * partSize ||
                stats.at<int>(i, cv::CC_STAT_WIDTH) > kOversizedWidth * partSize;
            if (oversized) {
                keep[static_cast<size_t>(i)] = 0;
                anyOversized = true;
            }
        }
    }
    cv::Mat smeared = cv::Mat::zeros(labels.size(), CV_8UC1);
    for (int r = 0; r < labels.rows; ++r) {
        const int* l = labels.ptr<int>(r);
        uint8_t* out = smeared.ptr<uint8_t>(r);
        for (int c = 0; c < labels.cols; ++c) {
            out[c] = keep[static_cast<size_t>(l[c])];
        }
    }
    if (anyOversized) {
        // The fine mask loses them too (with a pixel around), so that no
        // line's cut starts with a piece of a frame.
        cv::Mat removed = (labels > 0) & (smeared == 0);
        cv::dilate(removed, removed, cv::Mat());
        fineInk.setTo(0, removed);
    }
    // Smear every part sideways by its own width so that neighbouring
    // characters merge into lines and blocks.
    for (int i = 1; i < n; ++i) {
        if (!keep[static_cast<size_t>(i)]) {
            continue;
        }
        const cv::Rect r(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                         stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        const cv::Rect wide = cv::Rect(r.x - r.width, r.y, 3 * r.width, r.height) &
                              cv::Rect(0, 0, smeared.cols, smeared.rows);
        smeared(wide).setTo(255);
    }
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(smeared, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    const cv::Rect page(0, 0, labels.cols, labels.rows);
    for (const auto& contour : contours) {
        const cv::Rect bounds = cv::boundingRect(contour);
        if (bounds.area() <= 1023) {
            continue;
        }
        // The one-pixel margin stays inside the page.
        const cv::Rect rect =
            cv::Rect(bounds.x - 1, bounds.y - 1, bounds.width + 2, bounds.height + 2) & page;
        TextRegion region;
        region.rect = rect;
        region.mask = cv::Mat::zeros(rect.size(), CV_8UC1);
        const std::vector<std::vector<cv::Point>> one{contour};
        cv::drawContours(region.mask, one, 0, cv::Scalar(255), cv::FILLED, cv::LINE_8,
                         cv::noArray(), INT_MAX, -rect.tl());
        cv::bitwise_and(region.mask, fineInk(rect), region.mask);
        regions.push_back(std::move(region));
    }
    return regions;
}

namespace {

// Cuts a region more than kSplitHeight lines high at the rows where its ink
// thins out between lines (the smear of small print can bridge two lines).
void SplitIntoLines(const TextRegion& region, int line, std::vector<TextRegion>& out) {
    if (region.rect.height <= kSplitHeight * line) {
        out.push_back(region);
        return;
    }
    std::vector<int> rows(static_cast<size_t>(region.mask.rows), 0);
    int most = 0;
    for (int r = 0; r < region.mask.rows; ++r) {
        rows[static_cast<size_t>(r)] = cv::countNonZero(region.mask.row(r));
        most = std::max(most, rows[static_cast<size_t>(r)]);
    }
    // The thinnest row at least half a line from either end.
    const int from = line / 2, to = region.mask.rows - line / 2;
    int cut = -1;
    for (int r = from; r < to; ++r) {
        if (cut < 0 || rows[static_cast<size_t>(r)] < rows[static_cast<size_t>(cut)]) {
            cut = r;
        }
    }
    if (cut < 0 || rows[static_cast<size_t>(cut)] * kSplitThinness > most) {
        out.push_back(region);
        return;
    }
    const cv::Rect upper(0, 0, region.mask.cols, cut),
        lower(0, cut, region.mask.cols, region.mask.rows - cut);
    for (const cv::Rect& part : {upper, lower}) {
        TextRegion piece;
        piece.mask = region.mask(part).clone();
        piece.rect = cv::Rect(region.rect.x, region.rect.y + part.y, part.width, part.height);
        SplitIntoLines(piece, line, out);
    }
}

int MedianHeight(const std::vector<TextRegion>& regions) {
    std::vector<int> heights;
    for (const TextRegion& r : regions) {
        heights.push_back(r.rect.height);
    }
    const auto middle = heights.begin() + static_cast<long>(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    return *middle;
}

}  // namespace

void SplitMergedLines(std::vector<TextRegion>& regions) {
    if (regions.size() < kLinesForBlockTest) {
        return;
    }
    const int line = MedianHeight(regions);
    std::vector<TextRegion> out;
    for (const TextRegion& r : regions) {
        SplitIntoLines(r, line, out);
    }
    regions = std::move(out);
}

void DropBlocksTallerThanLines(std::vector<TextRegion>& regions) {
    if (regions.size() < kLinesForBlockTest) {
        return;
    }
    const int line = MedianHeight(regions);
    regions.erase(
        std::remove_if(regions.begin(), regions.end(),
                       [line](const TextRegion& r) { return r.rect.height > kBlockHeight * line; }),
        regions.end());
}

std::vector<std::pair<int, int>> CutPieces(const cv::Mat& mask, int maxWidth) {
    std::vector<int> e(static_cast<size_t>(mask.cols), 0);
    for (int r = 0; r < mask.rows; ++r) {
        const uint8_t* row = mask.ptr<uint8_t>(r);
        for (int c = 0; c + 1 < mask.cols; ++c) {
            if (row[c] && row[c + 1]) {
                ++e[c];
            }
        }
    }
    auto pieces = [&e]() {
        std::vector<std::pair<int, int>> out;
        for (int c = 0; c < static_cast<int>(e.size());) {
            if (e[c] == 0) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < static_cast<int>(e.size()) && e[c] > 0) {
                ++c;
            }
            out.push_back({first, c - 1});
        }
        return out;
    };
    std::vector<std::pair<int, int>> result = pieces();
    for (;;) {
        bool split = false;
        for (const auto& [first, last] : result) {
            if (last - first + 1 >= maxWidth) {
                // Cut at the weakest column: the first with the fewest rows
                // joining it to its right neighbour.
                const auto weakest = std::min_element(e.begin() + first, e.begin() + last + 1);
                *weakest = 0;
                split = true;
            }
        }
        if (!split) {
            break;
        }
        result = pieces();
    }
    return result;
}

std::string RecognizeRegion(CDocOCR& ocr, const cv::Mat& mask, const cv::Mat& invertedGrey) {
    std::string text;
    for (const OcrCharacter& c : RecognizeRegionCharacters(ocr, mask, invertedGrey)) {
        if (c.spaceBefore) {
            text += ' ';
        }
        text += c.label;
    }
    return text;
}

std::vector<OcrCharacter> RecognizeRegionCharacters(CDocOCR& ocr, const cv::Mat& mask,
                                                    const cv::Mat& invertedGrey) {
    return ocr.RecognizeRegionCharacters(mask, invertedGrey);
}

namespace {

// Drops runs of at least kRepeatRun equal characters whose mean distance is
// kRepeatDistance or more.
void DropRepeatedRuns(std::vector<OcrCharacter>& characters) {
    std::vector<OcrCharacter> kept;
    for (size_t i = 0; i < characters.size();) {
        size_t j = i;
        double sum = 0;
        while (j < characters.size() && characters[j].label == characters[i].label) {
            sum += characters[j].distance;
            ++j;
        }
        // Numbers repeat digits (8888, 6666); a texture reads as strokes and
        // blots, not as a run of one digit drawn with loops.
        const std::string& label = characters[i].label;
        const bool digit = label.size() == 1 && label[0] >= '0' && label[0] <= '9' &&
                           label[0] != '1' && j - i <= kDigitRun;
        const bool texture = !digit && j - i >= kRepeatRun && sum / (j - i) >= kRepeatDistance;
        if (!texture) {
            kept.insert(kept.end(), characters.begin() + i, characters.begin() + j);
        }
        i = j;
    }
    characters = std::move(kept);
}

}  // namespace

std::vector<OcrCharacter> CDocOCR::RecognizeRegionCharacters(const cv::Mat& mask,
                                                             const cv::Mat& invertedGrey) {
    if (!m_classifier || mask.empty() || mask.size() != invertedGrey.size()) {
        return {};
    }
    const int readings = m_languageModel ? kContextCandidates : m_candidatesPerCharacter;
    // The stroke mask hollows thick strokes into their two edges and breaks
    // characters into many parts; the size estimate looks at the mask with
    // those gaps closed (the cuts still use the mask itself).
    cv::Mat joined;
    cv::morphologyEx(mask, joined, cv::MORPH_CLOSE, cv::Mat(), cv::Point(-1, -1), 2);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(joined, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    if (contours.empty()) {
        return {};
    }
    std::vector<int> heights;
    for (const auto& c : contours) {
        heights.push_back(cv::boundingRect(c).height);
    }
    std::sort(heights.begin(), heights.end(), std::greater<int>());
    // Specks and dots the stroke mask leaves around a photographed line can
    // outnumber the characters' parts many times over and drag the estimate
    // below the character size, which forbids every whole-character cut.
    // They do not count here (they still take part in the cuts).
    const int tallest = heights.front();
    heights.erase(
        std::find_if(heights.begin(), heights.end(), [tallest](int h) { return 4 * h < tallest; }),
        heights.end());
    const int estimate = heights[heights.size() / 8];
    const int maxWidth = static_cast<int>(1.2 * estimate);

    const std::vector<std::pair<int, int>> pieces = CutPieces(mask, maxWidth);
    std::vector<CutRecord> records;
    std::vector<OcrCandidate> candidates, latinCandidates;
    // Columns of the cut over pieces i..j. A piece's profile column c joins
    // columns c and c + 1, so the cut takes the piece's last column's right
    // neighbour too.
    auto columnsOf = [&](size_t i, size_t j) {
        const int first = pieces[i].first;
        const int last = std::min(mask.cols - 1, pieces[j].second + 1);
        return cv::Range(first, last + 1);
    };
    // Rates the cut over pieces i..j into `records`; false when it holds no
    // ink.
    auto rate = [&](size_t i, size_t j) {
        const cv::Range columns = columnsOf(i, j);
        std::vector<cv::Point> ink;
        cv::findNonZero(mask(cv::Range::all(), columns), ink);
        if (ink.empty()) {
            return false;
        }
        const cv::Rect inkBox = cv::boundingRect(ink);
        const cv::Rect cut(columns.start, inkBox.y, columns.size(), inkBox.height);
        const cv::Mat image = CharacterImage(mask(cut), invertedGrey(cut));
        CutRecord record;
        record.rect = cut;
        // Ask for the whole kept list: the candidates that cannot be what
        // sits at this place in the line are dropped first.
        const MarkPlace place = PlaceInLine(cut, estimate, mask.rows);
        bool read = m_classifier->Recognize(
            image, std::max(m_candidatesPerCharacter, kCandidatePool), candidates);
        if (read && m_latinClassifier) {
            // The half-width readings stand for the full-width letters and
            // digits; which of the two the page shows is told by the cell
            // after the lattice.
            std::erase_if(candidates,
                          [](const OcrCandidate& c) { return IsFullWidthAsciiForm(c.label); });
        }
        if (m_latinClassifier && columns.size() <= kLatinMaxWidth * estimate &&
            m_latinClassifier->Recognize(image, kLatinPool, latinCandidates)) {
            KeepLatinFor(place, latinCandidates,
                         static_cast<double>(columns.size()) / std::max(1, estimate));
            // Each list is best first; together they are ordered by distance.
            const size_t chinese = candidates.size();
            candidates.insert(candidates.end(), latinCandidates.begin(), latinCandidates.end());
            std::inplace_merge(candidates.begin(), candidates.begin() + static_cast<long>(chinese),
                               candidates.end(), [](const OcrCandidate& a, const OcrCandidate& b) {
                                   return a.distance < b.distance;
                               });
            read = !candidates.empty();
        }
        if (read) {
            KeepCandidatesFor(place, candidates, readings);
            TellColonFromSemicolon(mask(cut), candidates);
            TellLatinStopFromComma(mask(cut), candidates);
            if (place != MarkPlace::FullSize) {
                TellStopFromComma(mask(cut), estimate, candidates);
            }
            if (!candidates.empty()) {
                const double best = candidates.front().distance;
                candidates.erase(std::remove_if(candidates.begin() + 1, candidates.end(),
                                                [best](const OcrCandidate& c) {
                                                    return c.distance > best + kContextMargin;
                                                }),
                                 candidates.end());
            }
            // A blown-up small mark never comes close to its class the way
            // a character does; its place already says most.
            const double reject =
                place == MarkPlace::FullSize ? m_rejectThreshold : kSmallMarkReject;
            if (!candidates.empty() && candidates.front().distance < reject) {
                record.bestDistance = candidates.front().distance;
                for (const OcrCandidate& c : candidates) {
                    record.nodes.push_back({c.label, std::max(0.0, 1.0 - c.distance), -1});
                }
            } else {
                // A rejected cut the size of a character still reads as its
                // nearest class when that is not far off: in the path it
                // weighs what any rejection weighs, but a brush-drawn or
                // blurred character the model fits badly is then often
                // right instead of always lost.
                record.bestDistance = m_rejectThreshold;
                // (A cut that wide is never taken for a small mark.)
                const bool characterSized =
                    columns.size() >= kSettlingWidth * estimate && columns.size() <= maxWidth;
                const bool nearClass = characterSized && !candidates.empty() &&
                                       candidates.front().distance < kCharacterSizedAccept;
                if (!nearClass) {
                    record.nodes.push_back({" ", 1.0 - m_rejectThreshold, -1});
                } else {
                    // The best reading at the reject score, the others (with
                    // context only) as far below it as they are from it.
                    for (const OcrCandidate& c : candidates) {
                        if (c.distance < kCharacterSizedAccept) {
                            record.nodes.push_back({c.label,
                                                    1.0 - m_rejectThreshold -
                                                        (c.distance - candidates.front().distance),
                                                    -1});
                        }
                    }
                }
            }
        }
        records.push_back(std::move(record));
        return true;
    };
    // Zero columns between piece k and piece k + 1.
    auto gapAfter = [&](size_t k) {
        return k + 1 < pieces.size() ? pieces[k + 1].first - pieces[k].second : INT_MAX;
    };

    // Every cut up to a character wide over every run of pieces is what the
    // lattice chooses from, and rating them all is nearly all of a page's
    // time: a serif face at body size breaks into three pieces a character
    // and makes six cuts per character. Most characters need no choice. A
    // first pass reads, left to right, the first cut at least most of a
    // character wide; when that reads as a character, well inside the reject
    // distance, and no gap inside it is wider than the gaps at its edges, it
    // is settled and no cut across its edges is rated. Each settled
    // character costs one cut; the rest of the line is cut as before.
    std::vector<int> passOneEnd(pieces.size(), -1);  // the cut pass one rated from each piece
    std::vector<bool> settled(pieces.size(), false);
    for (size_t i = 0; i < pieces.size();) {
        size_t j = i;
        while (j + 1 < pieces.size() && columnsOf(i, j).size() < kSettlingWidth * estimate &&
               columnsOf(i, j + 1).size() <= maxWidth) {
            ++j;
        }
        const int width = columnsOf(i, j).size();
        if (width < kSettlingWidth * estimate || width > maxWidth) {
            ++i;
            continue;
        }
        passOneEnd[i] = static_cast<int>(j);
        const bool rated = rate(i, j);
        // Rejected cuts carry the reject distance, which never settles; a
        // cut this wide is never taken for a small mark.
        const bool reads = rated && !records.back().nodes.empty() &&
                           records.back().bestDistance < kSettlingDistance;
        int innerGap = 0;
        for (size_t k = i; k < j; ++k) {
            innerGap = std::max(innerGap, gapAfter(k));
        }
        const bool clearEdges = (i == 0 || gapAfter(i - 1) >= innerGap) && gapAfter(j) >= innerGap;
        if (reads && clearEdges) {
            std::fill(settled.begin() + i, settled.begin() + j + 1, true);
            i = j + 1;
        } else {
            ++i;
        }
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (settled[i]) {
            continue;
        }
        for (size_t j = i; j < pieces.size() && !settled[j]; ++j) {
            const int width = columnsOf(i, j).size();
            if (width > maxWidth && j > i) {
                break;
            }
            if (passOneEnd[i] != static_cast<int>(j)) {
                rate(i, j);
            }
            if (width > maxWidth) {
                break;
            }
        }
    }
    auto decode = [&](std::vector<CutRecord> cuts) {
        std::vector<DecodedCut> path;
        if (m_languageModel) {
            DecodeLattice(std::move(cuts), estimate,
                          LatticeContext{m_languageModel.get(), m_languageModelWeight}, &path);
        } else {
            DecodeLattice(std::move(cuts), estimate, &path);
        }
        std::vector<OcrCharacter> read;
        for (const DecodedCut& cut : path) {
            // A rejected cut becomes a space and disappears from the text.
            if (cut.text != " ") {
                read.push_back({cut.text, cut.rect, 1.0 - cut.score});
            }
        }
        return read;
    };
    std::vector<OcrCharacter> characters;
    if (m_latinClassifier) {
        // A second reading once the line's Latin heights are known.
        characters = decode(records);
        if (DoubtShortTallReadings(characters, estimate, records)) {
            characters = decode(std::move(records));
        }
    } else {
        characters = decode(std::move(records));
    }
    DropRepeatedRuns(characters);
    if (m_latinClassifier) {
        SettleLatinCase(characters, estimate);
        SettleMarkWidths(characters, estimate);
        MarkWordSpaces(characters, estimate);
        SettleDigitsAmongDigits(characters);
    }
    return characters;
}

namespace {

// Reading order: a before b when a's centre is above b's top, or when b
// reaches down to a's centre and lies to its right.
bool ReadsBefore(const RegionText& a, const RegionText& b) {
    const double aCentreY = a.rect.y + a.rect.height / 2.0;
    if (aCentreY < b.rect.y) {
        return true;
    }
    return b.rect.y + b.rect.height >= aCentreY &&
           b.rect.x + b.rect.width / 2.0 >= a.rect.x + a.rect.width / 2.0;
}

// Stable merge sort that tolerates an order which is not strict: an element
// of the right half only moves ahead when it reads before the left one and
// not the other way round.
void MergeSort(std::vector<RegionText>& v, size_t lo, size_t hi, std::vector<RegionText>& tmp) {
    if (hi - lo < 2) {
        return;
    }
    const size_t mid = lo + (hi - lo) / 2;
    MergeSort(v, lo, mid, tmp);
    MergeSort(v, mid, hi, tmp);
    size_t i = lo, j = mid, k = lo;
    while (i < mid && j < hi) {
        if (ReadsBefore(v[j], v[i]) && !ReadsBefore(v[i], v[j])) {
            tmp[k++] = std::move(v[j++]);
        } else {
            tmp[k++] = std::move(v[i++]);
        }
    }
    while (i < mid) tmp[k++] = std::move(v[i++]);
    while (j < hi) tmp[k++] = std::move(v[j++]);
    for (size_t x = lo; x < hi; ++x) {
        v[x] = std::move(tmp[x]);
    }
}

}  // namespace

void DropRegionsReadFar(std::vector<RegionText>& regions, double distance) {
    regions.erase(std::remove_if(regions.begin(), regions.end(),
                                 [distance](const RegionText& r) {
                                     if (r.characters.empty()) {
                                         return false;
                                     }
                                     double sum = 0;
                                     for (const OcrCharacter& c : r.characters) {
                                         sum += c.distance;
                                     }
                                     return sum / r.characters.size() >= distance;
                                 }),
                  regions.end());
}

void SortReadingOrder(std::vector<RegionText>& regions) {
    std::vector<RegionText> tmp(regions.size());
    MergeSort(regions, 0, regions.size(), tmp);
}

void CDocOCR::SetLanguageModel(std::shared_ptr<const CharLanguageModel> model, double weight) {
    m_languageModel = model && !model->Empty() ? std::move(model) : nullptr;
    m_languageModelWeight = weight;
}

std::string AssembleText(std::vector<RegionText> regions) {
    if (regions.empty()) {
        return {};
    }
    SortReadingOrder(regions);
    std::string text = regions.front().text;
    for (size_t i = 1; i < regions.size(); ++i) {
        const cv::Rect& prev = regions[i - 1].rect;
        const double centreY = regions[i].rect.y + regions[i].rect.height / 2.0;
        text += centreY < prev.y + prev.height ? "      " : "\r\n";
        text += regions[i].text;
    }
    return text;
}

bool CDocOCR::Recognize(const cv::Mat& page, std::string& text, const OcrProgressCallback& callback,
                        bool isBinary, std::vector<RegionText>* lines) {
    text.clear();
    if (lines) {
        lines->clear();
    }
    if (page.empty() || !m_classifier) {
        return false;
    }
    try {
        if (callback && callback(0.0, "图像预处理") != 0) {
            return false;
        }
        cv::Mat grey;
        if (page.channels() == 3) {
            cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
        } else if (page.channels() == 1) {
            grey = page;
        } else {
            return false;
        }
        if (grey.depth() != CV_8U) {
            return false;
        }
        // Print lies on paper. A picture without plain paper anywhere
        // (random noise, a grain as fine as its pixels) holds no text, and
        // every step below would cost its whole size and read its grain as
        // characters.
        if (!ShowsPlainPaper(grey)) {
            return false;
        }
        // On a whole camera frame only the paper holds text, and a page
        // lying askew is turned level first so that its lines stay apart
        // (a page cut out by the capture is all paper).
        cv::Mat paper;
        cv::Mat unturn;  // maps the turned picture back, when it was turned
        if (!isBinary) {
            paper = PaperArea(grey);
            const double skew = PaperSkew(paper);
            if (std::abs(skew) >= kLevelSkew && std::abs(skew) <= kMostSkew) {
                const cv::Point2f centre(grey.cols / 2.0f, grey.rows / 2.0f);
                const cv::Mat turn = cv::getRotationMatrix2D(centre, skew, 1.0);
                cv::Mat turned, turnedPaper;
                cv::warpAffine(grey, turned, turn, grey.size(), cv::INTER_LINEAR,
                               cv::BORDER_REPLICATE);
                cv::warpAffine(paper, turnedPaper, turn, grey.size(), cv::INTER_NEAREST,
                               cv::BORDER_CONSTANT, cv::Scalar(0));
                grey = turned;
                paper = turnedPaper;
                cv::invertAffineTransform(turn, unturn);
            }
        }
        cv::Mat coarse = grey, fine = grey;
        if (!isBinary) {
            coarse = CoarseBinary(grey, m_thresholdConstant);
        }
        const InkParts parts = LabelInk(coarse);
        if (!isBinary) {
            // Small print needs more than the stroke mask (see
            // kSmallPrintPartSize).
            const int partSize = PrintPartSize(parts);
            fine = partSize > 0 && partSize <= kSmallPrintPartSize
                       ? SmallPrintFineBinary(grey, kFineThresholdConstant)
                       : FineBinary(grey, kFineThresholdConstant);
        }
        std::vector<TextRegion> regions = FindTextRegions(parts, fine);
        DropBlocksTallerThanLines(regions);
        SplitMergedLines(regions);
        if (!isBinary) {
            // Only regions on the paper are text: on a whole camera frame
            // the desk's grain and what lies on it are not.
            regions.erase(std::remove_if(regions.begin(), regions.end(),
                                         [&paper](const TextRegion& r) {
                                             return 2 * cv::countNonZero(paper(r.rect)) <
                                                    r.rect.area();
                                         }),
                          regions.end());
        }
        if (callback && callback(0.05, "完成图像预处理，开始字符识别") != 0) {
            return false;
        }
        // Regions are independent: they are read side by side, and the
        // progress is told here as each one finishes.
        std::vector<RegionText> texts(regions.size());
        const bool complete = RunJobs(
            regions.size(), m_threads,
            [&](size_t i) {
                const cv::Mat inverted = 255 - grey(regions[i].rect);
                RegionText& region = texts[i];
                region.rect = regions[i].rect;
                region.characters = RecognizeRegionCharacters(regions[i].mask, inverted);
                for (OcrCharacter& c : region.characters) {
                    if (c.spaceBefore) {
                        region.text += ' ';
                    }
                    region.text += c.label;
                    c.box += region.rect.tl();
                    if (!unturn.empty()) {
                        // The box's centre back on the picture as given.
                        const double cx = c.box.x + c.box.width / 2.0,
                                     cy = c.box.y + c.box.height / 2.0;
                        const double x = unturn.at<double>(0, 0) * cx +
                                         unturn.at<double>(0, 1) * cy + unturn.at<double>(0, 2);
                        const double y = unturn.at<double>(1, 0) * cx +
                                         unturn.at<double>(1, 1) * cy + unturn.at<double>(1, 2);
                        c.box.x = static_cast<int>(std::lround(x - c.box.width / 2.0));
                        c.box.y = static_cast<int>(std::lround(y - c.box.height / 2.0));
                    }
                }
            },
            [&](size_t finished) {
                if (!callback) {
                    return 0;
                }
                const double p = static_cast<double>(finished) / regions.size() * 0.95 + 0.05;
                char status[128];
                std::snprintf(status, sizeof status, "字符识别中，识别处理已经完成%.3f%%", p * 100);
                return callback(p, status);
            });
        if (!complete) {
            return false;
        }
        // A page whose every region reads as texture has no text, as a
        // page without regions.
        DropRegionsReadFar(texts, kRegionFarDistance);
        if (texts.empty()) {
            return false;
        }
        if (lines) {
            *lines = texts;
            SortReadingOrder(*lines);
        }
        text = AssembleText(std::move(texts));
        return true;
    } catch (const cv::Exception&) {
        text.clear();
        return false;
    }
}

}  // namespace velmora
