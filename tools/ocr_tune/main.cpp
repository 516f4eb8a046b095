// Tuning and confusion analysis on the OCR evaluation set
// (tools/ocr_evalset): reads every page once per setting in one process and
// prints the character error rate per face and setting, and with --confusions
// the most frequent substitutions of the first setting.
//
//   velmora-ocr-tune --pages DIR --template FILE [--lm FILE]
//                    [--weights 0,0.5,...] [--way crop1|crop0|cut]
//                    [--faces song,kai] [--confusions N] [--out DIR] [--by-size 1]
//                    [--sizes 14,17] [--diagnose 1]
//
// --diagnose 1 (with --way cut) tells, per face and size, where the printed
// characters went at the first setting: cut as printed and read right or
// misread, merged into a wider cut, split, or lost; and how many each
// would read right if cut exactly along its printed box (as the page gives
// it, and from the page scaled up before binarisation).
//
// Weight 0 is the decoding without the language model (one reading per
// cut); any other weight reads with the model at that weight.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "capture/recognition_page.h"
#include "cut_diagnosis.h"
#include "recognition/char_language_model.h"
#include "recognition/classifier_loader.h"
#include "recognition/doc_ocr.h"
#include "recognition/ocr_text.h"

namespace {

using namespace velmora;

// Decodes UTF-8 by its lead byte: below 0x80 is one byte, 110xxxxx starts two, 1110xxxx three and
// 11110xxx four. Each following byte adds its low six bits. For example "中" is E4 B8 AD: cp starts
// as 4, becomes 0x138, then 0x4E2D. A byte that is no lead byte is skipped alone, and a sequence
// cut short by the end of the string ends decoding.
std::u32string Utf8ToU32(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        char32_t cp = 0;
        int n = 0;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1f;
            n = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0f;
            n = 3;
        } else if ((c >> 3) == 30) {
            cp = c & 0x07;
            n = 4;
        } else {
            ++i;
            continue;
        }
        if (i + n > s.size()) break;
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (s[i + k] & 0x3f);
        // Drops spaces, tabs, line ends and the ideographic space U+3000, so layout differences
        // between the truth file and the OCR text never count as errors.
        if (cp != ' ' && cp != '\n' && cp != '\r' && cp != '\t' && cp != 0x3000) out += cp;
        i += n;
    }
    return out;
}

// Encodes as one byte below 0x80, two bytes below 0x800, and three bytes for any other value. It
// is used only to print confusion pairs.
std::string U32ToUtf8(char32_t cp) {
    std::string out;
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
    return out;
}

// Edit distance with the substitutions of one optimal alignment.
int Align(const std::u32string& truth, const std::u32string& got,
          std::vector<std::pair<char32_t, char32_t>>* subs) {
    // d[i][j] is the cheapest way to turn the first i truth characters into the first j read ones,
    // with unit cost for each deletion, insertion and substitution. For example, truth "ab"
    // against "ac" gives d[2][2] = 1. The table takes (n+1)*(m+1) ints for each page.
    const size_t n = truth.size(), m = got.size();
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    for (size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
    for (size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j)
            d[i][j] = std::min(
                {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (truth[i - 1] != got[j - 1])});
    // Walks back from d[n][m]. It prefers the diagonal step (match or substitution), then a
    // deletion. Deletions are stored as (truth, ∅) and insertions as (∅, read), and the pairs come
    // out last to first.
    if (subs) {
        size_t i = n, j = m;
        while (i > 0 && j > 0) {
            if (d[i][j] == d[i - 1][j - 1] + (truth[i - 1] != got[j - 1])) {
                if (truth[i - 1] != got[j - 1]) subs->push_back({truth[i - 1], got[j - 1]});
                --i, --j;
            } else if (d[i][j] == d[i - 1][j] + 1) {
                subs->push_back({truth[i - 1], U'∅'});
                --i;
            } else {
                subs->push_back({U'∅', got[j - 1]});
                --j;
            }
        }
        // Once one string is used up, what is left of the other is all deletions or all
        // insertions.
        for (; i > 0; --i) subs->push_back({truth[i - 1], U'∅'});
        for (; j > 0; --j) subs->push_back({U'∅', got[j - 1]});
    }
    return d[n][m];
}

// Text that is not a number parses as 0, which is read as "no language model". An empty argument
// gives no weights, and then no page is read at all.
std::vector<double> ParseList(const std::string& s) {
    std::vector<double> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::atof(item.c_str()));
    return out;
}

// "cut" loads the already cut base.page.png. Every other way loads the camera frame base.jpg.
// "crop0" uses that frame as is, and any other value deskews it. A missing file gives an empty
// Mat.
cv::Mat PageFor(const std::string& way, const std::filesystem::path& base) {
    if (way == "cut") return cv::imread(base.string() + ".page.png", cv::IMREAD_COLOR);
    const cv::Mat frame = cv::imread(base.string() + ".jpg", cv::IMREAD_COLOR);
    if (way == "crop0" || frame.empty()) return frame;
    // As velmora-cli ocr reads a frame with crop mode 1.
    SystemSettings settings;
    settings.cutPageType = CropMode::kDeskew;
    const cv::Mat page = RecognitionPage(settings, frame);
    // Falls back to the uncut frame when the deskew finds no page.
    return page.empty() ? frame : page;
}

}  // namespace

int main(int argc, char** argv) {
    std::string pagesDir, templatePath, lmPath, way = "crop1", faces, outDir;
    // With no --weights, the run compares reading without the model against reading at the default
    // model weight.
    std::vector<double> weights = {0, CDocOCR::kDefaultLanguageModelWeight};
    int confusions = 0;
    bool bySize = false, diagnose = false;
    std::string sizes;
    // Arguments are read as key/value pairs. Unknown keys are ignored, and so is a last argument
    // that has no value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--pages")
            pagesDir = v;
        else if (k == "--template")
            templatePath = v;
        else if (k == "--lm")
            lmPath = v;
        else if (k == "--weights")
            weights = ParseList(v);
        else if (k == "--way")
            way = v;
        else if (k == "--faces")
            faces = "," + v + ",";
        else if (k == "--confusions")
            confusions = std::atoi(v.c_str());
        else if (k == "--out")
            outDir = v;
        else if (k == "--by-size")
            bySize = v == "1";
        else if (k == "--diagnose")
            diagnose = v == "1";
        else if (k == "--sizes")
            sizes = "," + v + ",";
    }
    if (pagesDir.empty() || templatePath.empty()) {
        std::cerr
            << "usage: velmora-ocr-tune --pages DIR --template FILE [--lm FILE] [--weights 0,0.5]"
               " [--way crop1|crop0|cut] [--faces a,b] [--confusions N] [--out DIR] [--by-size "
               "1]\n";
        return 2;
    }
    CDocOCR ocr;
    if (!ocr.Initialize(templatePath)) return 1;
    auto model = std::make_shared<CharLanguageModel>();
    if (!lmPath.empty() && !model->Load(lmPath)) {
        std::cerr << "cannot load " << lmPath << "\n";
        return 1;
    }
    // Each index line is name, face and size, separated by tabs. A missing index reads no lines,
    // and only the header and an empty "all" row are printed.
    std::ifstream index(std::filesystem::path(pagesDir) / "index.tsv");
    std::string line;
    // Sums of edit distances per face, one slot per weight index. lengths holds the truth
    // character count that these sums are divided by.
    std::map<std::string, std::vector<long>> errors;  // face -> per weight
    std::map<std::string, long> lengths;
    std::vector<double> seconds(weights.size(), 0);
    std::map<std::pair<char32_t, char32_t>, int> subs;
    if (!outDir.empty()) std::filesystem::create_directories(outDir);
    std::map<std::string, tune::CutTally> tallies;
    const std::unique_ptr<COCRInterface> classifier =
        diagnose ? LoadClassifier(templatePath) : nullptr;
    if (diagnose && way != "cut") {
        std::cerr << "--diagnose needs --way cut (the printed boxes are on the cut page)\n";
        return 2;
    }
    while (std::getline(index, line)) {
        std::stringstream fields(line);
        std::string name, face, size;
        std::getline(fields, name, '\t');
        std::getline(fields, face, '\t');
        std::getline(fields, size, '\t');
        // faces and sizes were wrapped in commas, so ",song," matches only the whole name and
        // never a prefix of another face.
        if (!faces.empty() && faces.find("," + face + ",") == std::string::npos) continue;
        if (!sizes.empty() && sizes.find("," + size + ",") == std::string::npos) continue;
        // Splits the key by size, for example "song_14", so error rates and diagnosis tallies come
        // out per face and size.
        if (bySize || diagnose) face += "_" + size;
        const std::filesystem::path base = std::filesystem::path(pagesDir) / name;
        // A missing .txt gives empty truth. The page then adds no characters, and every character
        // read counts as an insertion.
        std::ifstream truthFile(base.string() + ".txt");
        std::stringstream truthText;
        truthText << truthFile.rdbuf();
        const std::u32string truth = Utf8ToU32(truthText.str());
        const cv::Mat page = PageFor(way, base);
        errors[face].resize(weights.size());
        lengths[face] += static_cast<long>(truth.size());
        // The one CDocOCR instance is shared across weights, so its model must be set again before
        // every read.
        for (size_t w = 0; w < weights.size(); ++w) {
            if (weights[w] > 0 && !model->Empty())
                ocr.SetLanguageModel(model, weights[w]);
            else
                ocr.SetLanguageModel(nullptr);
            std::string gbk;
            std::vector<RegionText> lines;
            const auto start = std::chrono::steady_clock::now();
            // Line regions are asked for only at the first weight, because only that reading is
            // diagnosed.
            ocr.Recognize(page, gbk, nullptr, false, diagnose && w == 0 ? &lines : nullptr);
            seconds[w] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // A GBK text that fails to convert counts as empty, so every truth character of the
            // page becomes a deletion.
            const std::string utf8 = OcrTextToUtf8(gbk).value_or("");
            // Files are named by weight index, not by weight value, for example page7.1.txt.
            if (!outDir.empty())
                std::ofstream(std::filesystem::path(outDir) /
                              (name + "." + std::to_string(w) + ".txt"))
                    << utf8;
            std::vector<std::pair<char32_t, char32_t>> pageSubs;
            // Confusions are collected only from the first weight.
            errors[face][w] +=
                Align(truth, Utf8ToU32(utf8), w == 0 && confusions > 0 ? &pageSubs : nullptr);
            for (const auto& s : pageSubs) ++subs[s];
            if (diagnose && w == 0 && classifier) {
                tallies[face].Add(tune::DiagnosePage(
                    page, lines, tune::LoadTruthBoxes(base.string() + ".boxes.tsv"), *classifier,
                    std::atoi(size.c_str())));
            }
        }
        // One progress dot per page on stderr, which keeps stdout for the tables.
        std::cerr << "." << std::flush;
    }
    std::cerr << "\n";
    std::cout << "face    chars";
    for (double w : weights) std::cout << "   w=" << w;
    std::cout << "\n";
    std::vector<long> all(weights.size(), 0);
    long allChars = 0;
    for (const auto& [face, e] : errors) {
        std::printf("%-6s %6ld", face.c_str(), lengths[face]);
        for (size_t w = 0; w < e.size(); ++w) {
            // Error rate per face, for example 12 errors over 400 characters prints 0.0300.
            std::printf("  %6.4f", static_cast<double>(e[w]) / lengths[face]);
            all[w] += e[w];
        }
        allChars += lengths[face];
        std::printf("\n");
    }
    std::printf("%-6s %6ld", "all", allChars);
    // max(1, …) keeps an empty run from dividing by zero.
    for (long e : all) std::printf("  %6.4f", static_cast<double>(e) / std::max(1L, allChars));
    std::printf("\nseconds:    ");
    for (double s : seconds) std::printf("  %6.1f", s);
    std::printf("\n");
    if (diagnose) {
        std::printf("\nwhere the printed characters went (shares of printed characters)\n");
        std::printf("%-9s %6s %6s %7s %6s %6s %6s %6s |", "face", "chars", "right", "misread",
                    "merged", "split", "lost", "extra");
        for (const char* name : tune::kOracleWayNames) std::printf(" %7s", name);
        std::printf("\n");
        // This CutTally hides the error totals of the same name, which are no longer needed at
        // this point.
        tune::CutTally all;
        auto row = [](const std::string& label, const tune::CutTally& t) {
            // A face with no printed glyphs prints zero shares instead of dividing by zero.
            // "extra" is also a share of printed glyphs, so it can exceed 1.
            const double n = std::max(1L, t.glyphs);
            std::printf("%-9s %6ld %6.3f %7.3f %6.3f %6.3f %6.3f %6.3f |", label.c_str(), t.glyphs,
                        t.right / n, t.misread / n, t.merged / n, t.split / n, t.lost / n,
                        t.extra / n);
            for (long r : t.oracleRight) std::printf(" %7.3f", r / n);
            std::printf("\n");
        };
        for (const auto& [face, t] : tallies) {
            row(face, t);
            all.Add(t);
        }
        row("all", all);
        std::printf(
            "oracle columns: share read right when cut along the printed box, from the\n"
            "page as is, scaled x2, or scaled to 32-pixel characters, before binarisation\n");
        std::vector<std::pair<long, std::string>> misreads;
        // Swaps each entry into (count, label) so that sorting orders by count.
        for (const auto& [pair, n] : all.oracleMisreads) misreads.emplace_back(n, pair);
        // Sorting through reverse iterators gives descending counts. Ties fall to the larger label
        // first.
        std::sort(misreads.rbegin(), misreads.rend());
        std::printf("most frequent misreadings of the oracle cut, as is:\n");
        // Prints the 40 most frequent entries, eight to a line.
        for (size_t i = 0; i < misreads.size() && i < 40; ++i) {
            std::printf("%s %ld%s", misreads[i].second.c_str(), misreads[i].first,
                        i % 8 == 7 ? "\n" : "   ");
        }
        std::printf("\n");
    }
    if (confusions > 0) {
        std::vector<std::pair<int, std::pair<char32_t, char32_t>>> sorted;
        // Same ordering as above: descending by count, then by pair. The --confusions value limits
        // how many are printed.
        for (const auto& [k, n] : subs) sorted.push_back({n, k});
        std::sort(sorted.rbegin(), sorted.rend());
        for (int i = 0; i < confusions && i < static_cast<int>(sorted.size()); ++i) {
            std::cout << U32ToUtf8(sorted[i].second.first) << "→"
                      << U32ToUtf8(sorted[i].second.second) << " " << sorted[i].first
                      << (i % 8 == 7 ? "\n" : "   ");
        }
        std::cout << "\n";
    }
    return 0;
}
