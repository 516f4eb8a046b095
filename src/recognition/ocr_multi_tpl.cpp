/*
 * Reads a template file of one or more sets, each naming a normalizer, feature extractor and
 * distance and listing labelled prototype matrices, and classifies an image by its nearest
 * prototypes. Load parses the sets through ReadSets and prepares each set's projection. Recognize
 * runs RecognizeSet on every set, each giving its n smallest distinct distances. It then merges
 * these by label into one list of at most n, ordered by distance.
 */
#include "recognition/ocr_multi_tpl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <new>

#include "base/log.h"
#include "recognition/file_operator.h"

namespace velmora {

void COCRMultiTpl::Unload() { m_sets.clear(); }

bool COCRMultiTpl::Load(const std::string& path) {
    Unload();
    std::unique_ptr<CFileOperator> file = CreateFileOperator("Cmm");
    if (!file || file->Open(path, false) != 0) {
        return false;
    }
    try {
        ReadSets(*file);
        for (TemplateSet& set : m_sets) {
            set.pipeline.PrepareProjection();
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory on a template is a failed load, not the end
        // of the process that asked for it.
        LogDiagnostic("Can't allocate enough memory");
        // Sets read before the allocation failed are dropped too, so a failed load leaves no sets.
        Unload();
        return false;
    }
    return true;
}

void COCRMultiTpl::ReadSets(CFileOperator& file) {
    auto nextToken = [&file](std::string& text) {
        OCRMatrixPtr m = file.ReadMatrix();
        if (!IsToken(m.get())) {
            return false;
        }
        text = TokenText(*m);
        return true;
    };
    std::string token;
    // Reading stops at the first matrix that is not a token, end of file included.
    while (nextToken(token)) {
        // NEW takes its three names in the order normalizer, extractor, distance. If they are cut
        // off, the new set is still appended.
        if (token.size() == 3 && EqualsNoCase(token, "NEW")) {
            m_sets.emplace_back();
            TemplateSet& set = m_sets.back();
            std::string normalizer, extractor, distance;
            if (!nextToken(normalizer) || !nextToken(extractor) || !nextToken(distance)) {
                return;
            }
            set.pipeline.normalizer = CreateNormalizer(normalizer);
            set.pipeline.extractor = CreateFeatureExtractor(extractor);
            set.pipeline.distance = CreateDistanceMeasurer(distance);
            set.pipeline.unitLength = EqualsNoCase(distance, "Cos");
        } else if (token.size() == 3 && EqualsNoCase(token, "TRS")) {
            // A TRS or prototype record before any NEW ends the reading.
            if (m_sets.empty()) {
                return;
            }
            OCRMatrixPtr projection = file.ReadMatrix();
            if (!projection || !MatrixToDouble(&projection) || projection->Count() == 0) {
                return;
            }
            m_sets.back().pipeline.projection = std::move(projection);
        } else if (token.size() == 2) {
            if (m_sets.empty()) {
                return;
            }
            OCRMatrixPtr prototype = file.ReadMatrix();
            if (!prototype) {
                return;
            }
            m_sets.back().prototypes.push_back(std::move(prototype));
            m_sets.back().labels.push_back(token);
        }
    }
}

std::vector<OcrCandidate> COCRMultiTpl::RecognizeSet(const TemplateSet& set, const uint8_t* pixels,
                                                     int width, int height, int n) const {
    std::vector<OcrCandidate> result;
    if (!set.pipeline.Complete() || set.prototypes.empty()) {
        return result;
    }
    OCRMatrixPtr y = set.pipeline.Build(pixels, width, height);
    if (!y) {
        return result;
    }
    // Maps distance to prototype index and keeps only the n smallest distinct distances. For
    // example, n = 2 with distances 5, 3, 3, 4 keeps 3 (the first such prototype) and 4.
    std::map<double, size_t> best;
    for (size_t i = 0; i < set.prototypes.size(); ++i) {
        double d = 0;
        // Failed measures, non-finite distances and repeats of a kept distance are skipped.
        if (set.pipeline.distance->Measure(*set.prototypes[i], *y, d) != 0 || !std::isfinite(d) ||
            best.count(d)) {
            continue;
        }
        if (best.size() < static_cast<size_t>(n)) {
            best.emplace(d, i);
        } else if (std::prev(best.end())->first > d) {
            best.erase(std::prev(best.end()));
            best.emplace(d, i);
        }
    }
    for (const auto& [d, i] : best) {
        result.push_back({set.labels[i], d});
    }
    return result;
}

bool COCRMultiTpl::Recognize(const uint8_t* pixels, int width, int height, int n,
                             std::vector<OcrCandidate>& out) {
    out.clear();
    // An n below 1 is treated as 1. RecognizeSet relies on this for its bound.
    n = std::max(1, n);
    std::map<double, std::string> merged;
    bool anySet = false;
    for (const TemplateSet& set : m_sets) {
        const std::vector<OcrCandidate> candidates = RecognizeSet(set, pixels, width, height, n);
        anySet = anySet || !candidates.empty();
        for (OcrCandidate candidate : candidates) {
            // A label already merged from an earlier set is taken out and offered again with the
            // smaller of its two distances.
            for (auto it = merged.begin(); it != merged.end(); ++it) {
                if (it->second == candidate.label) {
                    candidate.distance = std::min(candidate.distance, it->first);
                    merged.erase(it);
                    break;
                }
            }
            // Distances are the map's keys, so a candidate whose distance another label already
            // holds is not added.
            if (merged.count(candidate.distance)) {
                continue;
            }
            // The same bounded insert as in RecognizeSet, applied across sets.
            if (merged.size() < static_cast<size_t>(n)) {
                merged.emplace(candidate.distance, candidate.label);
            } else if (std::prev(merged.end())->first > candidate.distance) {
                merged.erase(std::prev(merged.end()));
                merged.emplace(candidate.distance, candidate.label);
            }
        }
    }
    // False when no set gave any candidate, even though merged would be empty anyway.
    if (!anySet) {
        return false;
    }
    for (const auto& [d, label] : merged) {
        out.push_back({label, d});
    }
    return !out.empty();
}

}  // namespace velmora
