// Judges the page detector on the evaluation scenes: mean IoU of the found
// page with the true one per kind of scene, the share found with IoU > 0.9,
// pages "found" on bare desks and smart shooting's presence test there, for
// the edge-density rules alone and with the refinement, in one run; then
// the time per 2592 x 1944 frame of both on one core.
//   velmora-detection-eval [--per-category N] [--repeat R] SCENE_DIR
// SCENE_DIR keeps the drawn scenes (PNG and the true corners): drawing them
// takes far longer than judging them, so a second run reads them back.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "batch/frame_inspection.h"
#include "capture/document_detector.h"
#include "evaluation_scenes.h"

namespace fs = std::filesystem;
using velmora::DetectorParams;
using velmora::DocumentDetection;
namespace scenes = velmora::scenes;

namespace {

// The scene from the cache, or drawn and stored there.
scenes::EvaluationScene LoadOrMake(const fs::path& dir, const std::string& category, int index) {
    // The index is padded to two digits after an underscore, so scene 3 of category "bare" is
    // cached as bare_03.png with its corners in bare_03.txt.
    char number[16];
    std::snprintf(number, sizeof number, "_%02d", index);
    const std::string name = category + number;
    const fs::path image = dir / (name + ".png"), truth = dir / (name + ".txt");
    scenes::EvaluationScene s;
    std::ifstream in(truth);
    std::string kind;
    // The cache is used only when the truth file yields its kind word, the image decodes and every
    // corner coordinate parses. Otherwise the scene is drawn again and both files are overwritten,
    // so a truncated or damaged pair heals itself on the next run.
    if (in >> kind) {
        s.image = cv::imread(image.string(), cv::IMREAD_COLOR);
        s.name = name;
        s.category = category;
        s.hasPage = kind == "page";
        // Corners are read in the same order and count that the write below puts them out.
        for (cv::Point2f& p : s.page) in >> p.x >> p.y;
        if (!s.image.empty() && in) return s;
    }
    s = scenes::MakeEvaluationScene(category, index);
    // PNG is lossless, so the reread image is exactly the drawn one. Level 1 trades file size for
    // faster writing.
    cv::imwrite(image.string(), s.image, {cv::IMWRITE_PNG_COMPRESSION, 1});
    std::ofstream out(truth);
    out << (s.hasPage ? "page" : "none");
    // Nine significant digits are enough for a float to read back to the same value, so cached
    // corners equal the drawn ones.
    out.precision(9);
    for (const cv::Point2f& p : s.page) out << " " << p.x << " " << p.y;
    out << "\n";
    return s;
}

// One tally exists per mode and category. found and present count every scene, but they are
// printed only for bare desks. iouSum and above only grow on scenes that have a page.
struct Tally {
    int scenes = 0;
    double iouSum = 0;
    int above = 0;    // IoU > 0.9
    int found = 0;    // a page was reported
    int present = 0;  // smart shooting's presence test said "document"
    std::vector<double> worst;
};

// The vector is taken by value, so sorting leaves the caller's copy alone. An even count averages
// the middle pair: {4,1,3,2} sorts to 1,2,3,4 and gives 2.5. An empty vector gives 0.
double MedianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Only DetectDocument is inside the clock. The volatile read keeps the result in use, so the
// optimiser cannot drop the call.
double TimeMs(const cv::Mat& frame, const DetectorParams& params) {
    const auto start = std::chrono::steady_clock::now();
    const DocumentDetection d = velmora::DetectDocument(frame, params);
    const auto end = std::chrono::steady_clock::now();
    volatile bool sink = d.found;
    (void)sink;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int perCategory = 10, repeat = 5;
    fs::path dir;
    // The first bare argument becomes SCENE_DIR and a second one is a usage error. A non-numeric
    // count reads as 0 through atoi and is rejected below.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--per-category" && i + 1 < argc) {
            perCategory = std::atoi(argv[++i]);
        } else if (a == "--repeat" && i + 1 < argc) {
            repeat = std::atoi(argv[++i]);
        } else if (dir.empty()) {
            dir = a;
        } else {
            std::fprintf(
                stderr,
                "usage: velmora-detection-eval [--per-category N] [--repeat R] SCENE_DIR\n");
            return 2;
        }
    }
    if (dir.empty() || perCategory < 1 || repeat < 1) {
        std::fprintf(stderr,
                     "usage: velmora-detection-eval [--per-category N] [--repeat R] SCENE_DIR\n");
        return 2;
    }
    std::error_code ec;
    // Passing ec keeps a folder that can't be made from throwing. The run then goes on, and every
    // scene is drawn because nothing can be cached.
    fs::create_directories(dir, ec);
    // One core, as the preview worker has.
    cv::setNumThreads(1);

    const DetectorParams rulesOnly = velmora::RulesOnly();
    const DetectorParams refined;
    // Index 0 holds the rules-only results and index 1 the refined ones, matching `which` below.
    std::map<std::string, Tally> tallies[2];
    Tally overall[2];
    std::vector<double> rulesMs, refinedMs;
    const bool verbose = std::getenv("VELMORA_EVAL_VERBOSE") != nullptr;

    for (const std::string& category : scenes::EvaluationCategories()) {
        for (int index = 0; index < perCategory; ++index) {
            const scenes::EvaluationScene s = LoadOrMake(dir, category, index);
            const cv::Size size = s.image.size();
            // The reduced frame is made once per scene and shared by both presence tests. It stays
            // outside the timed calls.
            const cv::Mat reduced = velmora::ReduceForInspection(s.image);
            for (int which = 0; which < 2; ++which) {
                const DetectorParams& params = which ? refined : rulesOnly;
                const DocumentDetection d = velmora::DetectDocument(s.image, params);
                Tally& t = tallies[which][category];
                ++t.scenes;
                t.found += d.found;
                t.present += velmora::HasDocument(reduced, params);
                if (s.hasPage) {
                    // A missed page counts as IoU 0, so it pulls the mean down rather than being
                    // left out.
                    const double iou =
                        d.found ? scenes::IoUInFrame(velmora::PageCorners(d),
                                                     {s.page.begin(), s.page.end()}, size)
                                : 0.0;
                    t.iouSum += iou;
                    // The comparison is strict: an IoU of exactly 0.9 is not counted as above.
                    t.above += iou > 0.9;
                    // overall sums only scenes that have a page, so bare desks never enter the
                    // "all pages" row.
                    overall[which].scenes++;
                    overall[which].iouSum += iou;
                    overall[which].above += iou > 0.9;
                    if (verbose)
                        std::printf("%s %s IoU %.3f%s\n", s.name.c_str(),
                                    which ? "refined" : "rules", iou,
                                    d.refined ? " (refined)" : "");
                } else if (verbose) {
                    std::printf("%s %s found %d\n", s.name.c_str(), which ? "refined" : "rules",
                                d.found);
                }
            }
            // The two modes alternate within each repeat, so slow drift in the machine hits both
            // alike. Each scene keeps the median of its repeats: with 5 runs of 12, 11, 30, 11 and
            // 12 ms it keeps 12, and the 30 ms outlier drops out.
            std::vector<double> a, b;
            for (int r = 0; r < repeat; ++r) {
                a.push_back(TimeMs(s.image, rulesOnly));
                b.push_back(TimeMs(s.image, refined));
            }
            rulesMs.push_back(MedianOf(a));
            refinedMs.push_back(MedianOf(b));
        }
    }

    std::printf("%-14s %6s | %-22s | %-22s\n", "category", "scenes", "rules alone",
                "with refinement");
    std::printf("%-14s %6s | %10s %11s | %10s %11s\n", "", "", "mean IoU", "IoU > 0.9", "mean IoU",
                "IoU > 0.9");
    for (const std::string& category : scenes::EvaluationCategories()) {
        const Tally& r = tallies[0][category];
        const Tally& f = tallies[1][category];
        // Bare desks have no page, so their IoU columns would read 0. They get their own row
        // below.
        if (category == "bare") continue;
        std::printf("%-14s %6d | %10.3f %10.0f%% | %10.3f %10.0f%%\n", category.c_str(), r.scenes,
                    r.iouSum / r.scenes, 100.0 * r.above / r.scenes, f.iouSum / f.scenes,
                    100.0 * f.above / f.scenes);
    }
    std::printf("%-14s %6d | %10.3f %10.0f%% | %10.3f %10.0f%%\n", "all pages", overall[0].scenes,
                overall[0].iouSum / overall[0].scenes, 100.0 * overall[0].above / overall[0].scenes,
                overall[1].iouSum / overall[1].scenes,
                100.0 * overall[1].above / overall[1].scenes);
    // operator[] inserts an empty tally when there is no "bare" category, so that row then prints
    // zeros.
    const Tally& br = tallies[0]["bare"];
    const Tally& bf = tallies[1]["bare"];
    std::printf("%-14s %6d | page found %2d, smart shot %2d | page found %2d, smart shot %2d\n",
                "bare desks", br.scenes, br.found, br.present, bf.found, bf.present);
    // This is a median of per-scene medians. The ratio falls back to 0 when the rules time is 0,
    // avoiding a division by zero.
    const double a = MedianOf(rulesMs), b = MedianOf(refinedMs);
    std::printf(
        "time per 2592x1944 frame, one core, median of %zu frames (each the median of %d): "
        "rules %.2f ms, with refinement %.2f ms, ratio %.2f\n",
        rulesMs.size(), repeat, a, b, a > 0 ? b / a : 0.0);
    // This is the largest per-scene median, not the largest single run.
    std::printf("slowest frame with refinement: %.2f ms\n",
                *std::max_element(refinedMs.begin(), refinedMs.end()));
    return 0;
}
