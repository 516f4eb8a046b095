#include "recognition/doc_ocr.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "recognition/classifier_loader.h"
#include "recognition/mark_position.h"
#include "recognition/ocr_binarize.h"
#include "recognition/parallel_jobs.h"
#include "base/log.h"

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

}  // namespace

CDocOCR::~CDocOCR() { Release(); }

void CDocOCR::Release() {
    if (m_classifier) {
        m_classifier->Unload();
    }
    m_classifier.reset();
}

void CDocOCR::SetClassifier(std::unique_ptr<COCRInterface> classifier) {
    m_classifier = std::move(classifier);
}

bool CDocOCR::Initialize(const std::string& templatePath) {
    Release();
    m_classifier = LoadClassifier(templatePath);
    if (!m_classifier) {
        LogDiagnostic("[CDocOCR::Initialize] 初始化字符模板失败");
        return false;
    }
    return true;
}

std::vector<TextRegion> CDocOCR::FindTextRegions(const cv::Mat& coarse, const cv::Mat& fine) {
    std::vector<TextRegion> regions;
    if (coarse.empty() || fine.empty() || coarse.size() != fine.size()) {
        return regions;
    }
    cv::Mat smeared = 255 - coarse;
    const cv::Mat fineInk = 255 - fine;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(smeared.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    // Smear every component sideways by its own width so that neighbouring
    // characters merge into lines and blocks.
    for (const auto& contour : contours) {
        const cv::Rect r = cv::boundingRect(contour);
        const std::vector<cv::Point> corners = {{r.x - r.width, r.y},
                                                {r.x + 2 * r.width - 1, r.y},
                                                {r.x + 2 * r.width - 1, r.y + r.height - 1},
                                                {r.x - r.width, r.y + r.height - 1}};
        cv::fillConvexPoly(smeared, corners, cv::Scalar(255));
    }
    contours.clear();
    cv::findContours(smeared, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    const cv::Rect page(0, 0, coarse.cols, coarse.rows);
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

std::string CDocOCR::RecognizeRegion(const cv::Mat& mask, const cv::Mat& invertedGrey) {
    if (!m_classifier || mask.empty() || mask.size() != invertedGrey.size()) {
        return {};
    }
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
    heights.erase(std::find_if(heights.begin(), heights.end(),
                               [tallest](int h) { return 4 * h < tallest; }),
                  heights.end());
    const int estimate = heights[heights.size() / 8];
    const int maxWidth = static_cast<int>(1.2 * estimate);

    const std::vector<std::pair<int, int>> pieces = CutPieces(mask, maxWidth);
    std::vector<CutRecord> records;
    std::vector<OcrCandidate> candidates;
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
        if (m_classifier->Recognize(image, std::max(m_candidatesPerCharacter, kCandidatePool),
                                    candidates)) {
            KeepCandidatesFor(place, candidates, m_candidatesPerCharacter);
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
                const bool characterSized = columns.size() >= kSettlingWidth * estimate &&
                                            columns.size() <= maxWidth;
                const bool nearClass = characterSized && !candidates.empty() &&
                                       candidates.front().distance < kCharacterSizedAccept;
                record.nodes.push_back(
                    {nearClass ? candidates.front().label : " ", 1.0 - m_rejectThreshold, -1});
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
    std::string text = DecodeLattice(std::move(records), estimate);
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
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

std::string CDocOCR::AssembleText(std::vector<RegionText> regions) {
    if (regions.empty()) {
        return {};
    }
    std::vector<RegionText> tmp(regions.size());
    MergeSort(regions, 0, regions.size(), tmp);
    std::string text = regions.front().text;
    for (size_t i = 1; i < regions.size(); ++i) {
        const cv::Rect& prev = regions[i - 1].rect;
        const double centreY = regions[i].rect.y + regions[i].rect.height / 2.0;
        text += centreY < prev.y + prev.height ? "      " : "\r\n";
        text += regions[i].text;
    }
    return text;
}

bool CDocOCR::Recognize(const cv::Mat& page, std::string& text,
                        const OcrProgressCallback& callback, bool isBinary) {
    text.clear();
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
        cv::Mat coarse = grey, fine = grey;
        if (!isBinary) {
            coarse = CoarseBinary(grey, m_thresholdConstant);
            fine = FineBinary(grey, kFineThresholdConstant);
        }
        const std::vector<TextRegion> regions = FindTextRegions(coarse, fine);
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
                texts[i] = {RecognizeRegion(regions[i].mask, inverted), regions[i].rect};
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
        if (texts.empty()) {
            return false;
        }
        text = AssembleText(std::move(texts));
        return true;
    } catch (const cv::Exception&) {
        text.clear();
        return false;
    }
}

}  // namespace velmora
