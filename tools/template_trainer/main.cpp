// Trains the character recogniser's template OCR_RLDA_LN_Gra.tpl from the
// CJK fonts of the machine. Deterministic: the same fonts and options give
// the same file, whatever the number of threads.
//
//   velmora-template-trainer --output FILE [--per-font N] [--classes N]
//                            [--threads N] [--dims K] [--axes M] [--report FILE]
//                            [--delta-scale S] [--accept-share F]
//                            [--prior-weight W] [--penalty-rounds R]
//                            [--frequencies LANGUAGE_MODEL] [--small-share F]
//                            [--blur-max SIGMA] [--resample-share F]
//                            [--extractor NAME] [--latin 1]
//
// --latin 1 trains the half-width Latin template instead: printable ASCII
// from the Latin glyphs of the CJK faces and DejaVu/Liberation, labelled
// with the ASCII characters themselves.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <opencv2/core.hpp>

#include "charset.h"
#include "glyph_renderer.h"
#include "recognition/char_language_model.h"
#include "recognition/classifier_loader.h"
#include "recognition/feature_extractor.h"
#include "recognition/image_normalizer.h"
#include "recognition/ocr_interface.h"
#include "rlda_mqdf.h"
#include "sample_synth.h"

namespace velmora::trainer {
namespace {

struct Options {
    std::string output;
    std::string report;
    // Character language model whose shares of running text become the
    // class frequencies (recognition/char_language_model.h).
    std::string frequencies;
    int perFont = 16;
    int maxClasses = 0;
    int threads = 2;
    int dims = 128;
    int axes = 16;
    double deltaScale = 1.0;
    int validationPerClass = 2;
    int negativesPerKind = 3000;
    // Share of held-out correct characters the reject distance lets through.
    double acceptShare = 0.95;
    // Weight of the class frequencies, in reject spans per factor of ten.
    // With the language model weighing in on the same choice, a lighter
    // prior reads better: 0.15 against 0.3 takes the tuning frames' CER
    // from 0.102 to 0.100 (0.05 and 0.5 read worse).
    double priorWeight = 0.15;
    // Rounds of raising the classes that cuts to be rejected keep landing on.
    int penaltyRounds = 3;
    SynthOptions synth;
    // The feature extractor's name as the template stores it: gradient
    // energies under a square root, which the class models fit far better
    // than the raw, skewed energies.
    std::string extractor = "GRA:0.5";
    bool latin = false;
};

uint32_t Seed(uint64_t a, uint64_t b, uint64_t c, uint64_t purpose) {
    uint64_t x = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull ^
                 (c + 1) * 0x94D049BB133111EBull ^ purpose * 0xD6E8FEB86659FD93ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<uint32_t>(x ^ (x >> 32));
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs body(i, renderer, synth) for i in [0, count) on `threads` threads;
// each thread owns its renderer, so results depend only on i.
template <typename Body>
void ParallelFor(int count, int threads, const std::vector<FaceSource>& faces,
                 const SynthOptions& synthOptions, Body body) {
    auto work = [&](int first) {
        GlyphRenderer renderer(faces);
        SampleSynth synth(renderer, synthOptions);
        for (int i = first; i < count; i += threads) {
            body(i, renderer, synth);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back(work, t);
    }
    for (std::thread& t : pool) {
        t.join();
    }
}

CFeaturePipeline TrainingPipeline(const std::string& extractor) {
    CFeaturePipeline pipeline;
    pipeline.normalizer = CreateNormalizer("LN");
    pipeline.extractor = CreateFeatureExtractor(extractor);
    return pipeline;
}

cv::Mat FeatureRow(const CFeaturePipeline& pipeline, const cv::Mat& image) {
    if (image.empty()) {
        return {};
    }
    const cv::Mat packed = image.isContinuous() ? image : image.clone();
    OCRMatrixPtr f = pipeline.RawFeature(packed.ptr<uint8_t>(0), packed.cols, packed.rows);
    if (!f) {
        return {};
    }
    cv::Mat row;
    MatrixAsMat(*f).reshape(1, 1).convertTo(row, CV_32F);
    return row;
}

// A sample the finished classifier is checked on: its image and, for a real
// character, the class it shows (-1 for the kinds that must be rejected).
struct CheckSample {
    cv::Mat image;
    int truth = -1;
    int kind = 0;  // 0 character, 1 part of a character, 2 joined pair, 3 speck, 4 turned
    int pixelSize = 0;
};

const char* const kKindNames[] = {"correct characters", "parts of a character",
                                  "two characters joined", "specks", "turned characters"};

struct Measured {
    double distance = 1e300;  // best distance, or huge when nothing came back
    bool correct = false;
    std::vector<OcrCandidate> candidates;  // the fine stage's list, best first
};

constexpr int kCandidates = 20;  // all the coarse stage keeps

std::vector<Measured> Measure(const std::string& templatePath,
                              const std::vector<CheckSample>& samples,
                              const std::vector<TrainClass>& classes, int threads) {
    std::vector<Measured> out(samples.size());
    auto work = [&](size_t first) {
        std::unique_ptr<COCRInterface> classifier = LoadClassifier(templatePath);
        if (!classifier) {
            return;
        }
        std::vector<OcrCandidate> result;
        for (size_t i = first; i < samples.size(); i += threads) {
            if (classifier->Recognize(samples[i].image, kCandidates, result)) {
                out[i].distance = result[0].distance;
                out[i].correct =
                    samples[i].truth >= 0 && result[0].label == classes[samples[i].truth].gbk;
                out[i].candidates = result;
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back(work, static_cast<size_t>(t));
    }
    for (std::thread& t : pool) {
        t.join();
    }
    return out;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
    return v[i];
}

// Distances per kind: for characters only those recognized correctly.
std::vector<std::vector<double>> ByKind(const std::vector<CheckSample>& samples,
                                        const std::vector<Measured>& measured) {
    std::vector<std::vector<double>> kinds(5);
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].kind == 0 && !measured[i].correct) {
            continue;
        }
        kinds[samples[i].kind].push_back(measured[i].distance);
    }
    return kinds;
}

std::string Report(const std::vector<CheckSample>& samples, const std::vector<Measured>& measured,
                   double reject) {
    std::ostringstream out;
    int characters = 0, right = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].kind == 0) {
            ++characters;
            right += measured[i].correct ? 1 : 0;
        }
    }
    out << "held-out characters recognized correctly: " << right << " / " << characters << " ("
        << (characters ? 100.0 * right / characters : 0) << "%)\n";
    // Small print is where the recogniser loses most, so its share is shown
    // on its own.
    const int bands[] = {13, 18, 25, 37, 61};
    for (int b = 0; b + 1 < 5; ++b) {
        int n = 0, ok = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            if (samples[i].kind == 0 && samples[i].pixelSize >= bands[b] &&
                samples[i].pixelSize < bands[b + 1]) {
                ++n;
                ok += measured[i].correct ? 1 : 0;
            }
        }
        out << "  drawn at " << bands[b] << "-" << bands[b + 1] - 1 << " px: " << ok << " / " << n
            << " (" << (n ? 100.0 * ok / n : 0) << "%)\n";
    }
    const auto kinds = ByKind(samples, measured);
    char line[256];
    std::snprintf(line, sizeof line, "%-24s %6s %7s %7s %7s %7s %7s %9s\n", "kind", "n", "p5",
                  "p25", "p50", "p75", "p95", "< reject");
    out << line;
    for (int k = 0; k < 5; ++k) {
        const auto& v = kinds[k];
        const double below =
            v.empty() ? 0 : 100.0 * std::count_if(v.begin(), v.end(), [reject](double d) {
                                return d < reject;
                            }) / v.size();
        std::snprintf(line, sizeof line, "%-24s %6zu %7.3f %7.3f %7.3f %7.3f %7.3f %8.1f%%\n",
                      kKindNames[k], v.size(), Percentile(v, 0.05), Percentile(v, 0.25),
                      Percentile(v, 0.5), Percentile(v, 0.75), Percentile(v, 0.95), below);
        out << line;
    }
    return out.str();
}

int Run(const Options& options) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<TrainClass> classes = options.latin ? LatinCharset() : TrainingCharset();
    if (classes.empty()) {
        std::cerr << "template trainer: iconv cannot convert GBK\n";
        return 1;
    }
    if (!options.frequencies.empty() && !options.latin) {
        CharLanguageModel model;
        if (!model.Load(options.frequencies)) {
            std::cerr << "template trainer: cannot read " << options.frequencies << "\n";
            return 1;
        }
        int known = 0;
        for (TrainClass& c : classes) {
            const double share = model.Share(c.gbk);
            if (c.codePoint >= 0x4E00 && c.codePoint <= 0x9FFF) {
                // Han characters the word list never shows are rare.
                c.frequency =
                    std::clamp(share > 0 ? share : kRareHanShare, kRareHanShare, kCommonHanShare);
                known += share > 0 ? 1 : 0;
            }
        }
        std::cout << "class frequencies from " << options.frequencies << ": " << known
                  << " Han classes known" << std::endl;
    }
    if (options.maxClasses > 0 && static_cast<size_t>(options.maxClasses) < classes.size()) {
        classes.resize(options.maxClasses);
    }
    const std::vector<FaceSource> faces =
        options.latin ? FindLatinTrainingFaces() : FindTrainingFaces();
    if (faces.empty()) {
        std::cerr << "template trainer: no CJK training face found (fonts-noto-cjk, "
                     "fonts-wqy-zenhei, fonts-arphic-uming ...)\n";
        return 1;
    }
    for (const FaceSource& f : faces) {
        std::cout << "face: " << f.name << " (" << f.file << ":" << f.index << ")\n";
    }
    const int classCount = static_cast<int>(classes.size());
    const int faceCount = static_cast<int>(faces.size());

    // 1. Training features.
    std::vector<ClassSamples> samples(classes.size());
    ParallelFor(classCount, options.threads, faces, options.synth,
                [&](int c, GlyphRenderer& renderer, SampleSynth& synth) {
                    const CFeaturePipeline pipeline = TrainingPipeline(options.extractor);
                    for (int f = 0; f < faceCount; ++f) {
                        if (!renderer.HasGlyph(f, classes[c].codePoint)) {
                            continue;
                        }
                        for (int a = 0; a < options.perFont; ++a) {
                            std::mt19937 rng(Seed(c, f, a, 1));
                            const cv::Mat row =
                                FeatureRow(pipeline, synth.Character(f, classes[c].codePoint, rng));
                            if (!row.empty()) {
                                samples[c].rows.push_back(row);
                            }
                        }
                    }
                });
    std::vector<std::string> labels;
    std::vector<ClassSamples> kept;
    std::vector<TrainClass> keptClasses;
    for (int c = 0; c < classCount; ++c) {
        if (samples[c].rows.rows >= 4) {
            kept.push_back(std::move(samples[c]));
            keptClasses.push_back(classes[c]);
            labels.push_back(classes[c].gbk);
        }
    }
    classes = keptClasses;
    std::cout << "classes: " << classes.size() << ", samples per class: up to "
              << faceCount * options.perFont << ", features " << Seconds(start) << " s"
              << std::endl;

    // 2. Projection and class models.
    const int dims = std::min(options.dims, kept.front().rows.cols);
    const cv::Mat projection = TrainProjection(kept, dims, 0.1, 16);
    const int axes = std::min(options.axes, dims - 1);
    std::vector<MqdfClass> models =
        TrainMqdf(kept, projection, axes, options.deltaScale, options.threads);
    kept.clear();
    std::cout << "projection " << dims << " dims, " << axes << " axes per class, " << Seconds(start)
              << " s" << std::endl;

    // 3. Samples the distances are calibrated and checked on: held-out
    // characters and the cuts the pipeline must reject.
    const int n = static_cast<int>(classes.size());
    std::vector<CheckSample> check(static_cast<size_t>(n) * options.validationPerClass +
                                   4 * static_cast<size_t>(options.negativesPerKind));
    const int validation = n * options.validationPerClass;
    ParallelFor(static_cast<int>(check.size()), options.threads, faces, options.synth,
                [&](int i, GlyphRenderer& renderer, SampleSynth& synth) {
                    std::mt19937 rng(Seed(i, 0, 0, 2));
                    CheckSample& s = check[i];
                    if (i < validation) {
                        const int c = i / options.validationPerClass;
                        for (int tries = 0; tries < faceCount && s.image.empty(); ++tries) {
                            const int f = static_cast<int>(Uniform(rng, 0, faceCount));
                            if (renderer.HasGlyph(f, classes[c].codePoint)) {
                                s.image = synth.Character(f, classes[c].codePoint, rng);
                                s.pixelSize = synth.LastPixelSize();
                            }
                        }
                        s.truth = c;
                        s.kind = 0;
                        return;
                    }
                    const int j = i - validation;
                    s.kind = 1 + j / options.negativesPerKind;
                    const int c = static_cast<int>(Uniform(rng, 0, n));
                    const int f = static_cast<int>(Uniform(rng, 0, faceCount));
                    if (!renderer.HasGlyph(f, classes[c].codePoint)) {
                        return;
                    }
                    switch (s.kind) {
                        case 1:
                            s.image =
                                synth.Character(f, classes[c].codePoint, rng, CutPart::Pieces);
                            break;
                        case 2: {
                            const int other = static_cast<int>(Uniform(rng, 0, n));
                            if (renderer.HasGlyph(f, classes[other].codePoint)) {
                                s.image = synth.JoinedPair(f, classes[c].codePoint,
                                                           classes[other].codePoint, rng);
                            }
                            break;
                        }
                        case 3:
                            s.image = synth.Speck(rng);
                            break;
                        default: {
                            const cv::Mat upright = synth.Character(f, classes[c].codePoint, rng);
                            if (!upright.empty()) {
                                const int turns[] = {cv::ROTATE_90_COUNTERCLOCKWISE, cv::ROTATE_180,
                                                     cv::ROTATE_90_CLOCKWISE};
                                cv::rotate(upright, s.image, turns[j % 3]);
                            }
                            break;
                        }
                    }
                });
    check.erase(std::remove_if(check.begin(), check.end(),
                               [](const CheckSample& s) { return s.image.empty(); }),
                check.end());

    // 4. Calibration: raw discriminants first, then one linear map so that
    // the pipeline's fixed thresholds mean what they say.
    const std::string rawPath = options.output + ".raw";
    if (!WriteTemplate(rawPath, options.extractor, projection, models, labels, 1.0, 0.0)) {
        std::cerr << "template trainer: cannot write " << rawPath << "\n";
        return 1;
    }
    std::vector<Measured> raw = Measure(rawPath, check, classes, options.threads);
    std::filesystem::remove(rawPath);
    // Per-class offsets: a class that cuts of other things keep landing on
    // (narrow full-width letters for single strokes, dots for specks) is
    // made harder to accept. Only the fine stage's order changes, so the
    // kept candidate lists can be re-ranked exactly.
    std::unordered_map<std::string, int> classOf;
    for (int c = 0; c < n; ++c) {
        classOf[classes[c].gbk] = c;
    }
    std::vector<double> offsets(classes.size(), 0.0);
    // The candidate that ranks first once the offsets are added.
    auto bestCandidate = [&](const Measured& m) {
        size_t best = 0;
        double bestValue = 1e300;
        for (size_t k = 0; k < m.candidates.size(); ++k) {
            const double v = m.candidates[k].distance + offsets[classOf[m.candidates[k].label]];
            if (v < bestValue) {
                bestValue = v;
                best = k;
            }
        }
        return std::make_pair(best, bestValue);
    };
    auto rerank = [&](std::vector<Measured>& measured) {
        for (size_t i = 0; i < measured.size(); ++i) {
            Measured& m = measured[i];
            if (m.candidates.empty()) {
                continue;
            }
            const auto [best, bestValue] = bestCandidate(m);
            m.distance = bestValue;
            m.correct =
                check[i].truth >= 0 && m.candidates[best].label == classes[check[i].truth].gbk;
        }
    };
    auto bestLabel = [&](const Measured& m) {
        return classOf[m.candidates[bestCandidate(m).first].label];
    };
    // The reject distance: a rejected whole character is always a lost
    // character, while an accepted part of one still has to beat the whole
    // character in the lattice. So the distance is set by the correct
    // characters alone: the given share of them must pass.
    auto rejectPoint = [&](const std::vector<Measured>& measured, double& median) {
        std::vector<double> good = ByKind(check, measured)[0];
        std::sort(good.begin(), good.end());
        median = good.empty() ? 0 : good[good.size() / 2];
        return good.empty() ? 0 : Percentile(good, options.acceptShare);
    };
    double median = 0;
    double threshold = rejectPoint(raw, median);
    if (raw.empty() || median == 0 || threshold <= median) {
        std::cerr << "template trainer: no usable check samples\n";
        return 1;
    }
    const double cap = 2.0 * (threshold - median);
    // Class frequencies first: between classes that look alike after
    // normalization the frequent one should win.
    for (int c = 0; c < n; ++c) {
        if (classes[c].frequency > 0) {
            offsets[c] = options.priorWeight * (threshold - median) *
                         std::log10(kLevelOneShare / classes[c].frequency);
        }
    }
    const std::vector<double> priors = offsets;
    for (int round = 0; round < options.penaltyRounds; ++round) {
        rerank(raw);
        std::vector<std::vector<double>> hits(classes.size());
        for (size_t i = 0; i < check.size(); ++i) {
            if (check[i].kind != 0 && !raw[i].candidates.empty() && raw[i].distance < threshold) {
                hits[bestLabel(raw[i])].push_back(raw[i].distance);
            }
        }
        for (size_t c = 0; c < classes.size(); ++c) {
            if (hits[c].size() < 2) {
                continue;
            }
            std::sort(hits[c].begin(), hits[c].end());
            const double need = threshold - hits[c][hits[c].size() / 4];
            offsets[c] = std::min(cap, offsets[c] + need);
        }
        threshold = rejectPoint(raw, median);
    }
    rerank(raw);
    threshold = rejectPoint(raw, median);
    int penalised = 0;
    for (int c = 0; c < n; ++c) {
        penalised += offsets[c] > priors[c] + 1e-12 ? 1 : 0;
    }
    const double reject = 0.32, medianTarget = 0.12;
    const double scale = (reject - medianTarget) / std::max(1e-9, threshold - median);
    const double shift = medianTarget - scale * median;
    std::cout << "calibration: raw median " << median << ", raw threshold " << threshold
              << ", scale " << scale << ", shift " << shift << ", " << penalised
              << " classes penalised, " << Seconds(start) << " s" << std::endl;
    for (size_t c = 0; c < models.size(); ++c) {
        models[c].c += offsets[c];
    }

    const std::string tmpPath = options.output + ".tmp";
    if (!WriteTemplate(tmpPath, options.extractor, projection, models, labels, scale, shift)) {
        std::cerr << "template trainer: cannot write " << tmpPath << "\n";
        return 1;
    }
    // 5. Check the file as the recogniser loads it.
    const auto loadStart = std::chrono::steady_clock::now();
    if (!LoadClassifier(tmpPath)) {
        std::cerr << "template trainer: the written template does not load\n";
        return 1;
    }
    const double loadSeconds = Seconds(loadStart);
    const std::vector<Measured> final = Measure(tmpPath, check, classes, options.threads);
    std::filesystem::rename(tmpPath, options.output);
    std::ostringstream report;
    report << "template " << options.output << ": " << classes.size() << " classes, "
           << std::filesystem::file_size(options.output) << " bytes, load " << loadSeconds
           << " s\n";
    report << Report(check, final, reject);
    report << "training time " << Seconds(start) << " s on " << options.threads << " threads\n";
    std::cout << report.str();
    if (!options.report.empty()) {
        std::ofstream(options.report) << report.str();
    }
    return 0;
}

}  // namespace
}  // namespace velmora::trainer

int main(int argc, char** argv) {
    velmora::trainer::Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--output") {
            options.output = value;
        } else if (key == "--frequencies") {
            options.frequencies = value;
        } else if (key == "--report") {
            options.report = value;
        } else if (key == "--per-font") {
            options.perFont = std::max(1, std::atoi(value.c_str()));
        } else if (key == "--classes") {
            options.maxClasses = std::atoi(value.c_str());
        } else if (key == "--threads") {
            options.threads = std::max(1, std::atoi(value.c_str()));
        } else if (key == "--dims") {
            options.dims = std::max(2, std::atoi(value.c_str()));
        } else if (key == "--delta-scale") {
            options.deltaScale = std::max(0.1, std::atof(value.c_str()));
        } else if (key == "--accept-share") {
            options.acceptShare = std::clamp(std::atof(value.c_str()), 0.5, 0.999);
        } else if (key == "--prior-weight") {
            options.priorWeight = std::max(0.0, std::atof(value.c_str()));
        } else if (key == "--penalty-rounds") {
            options.penaltyRounds = std::max(0, std::atoi(value.c_str()));
        } else if (key == "--axes") {
            options.axes = std::max(1, std::atoi(value.c_str()));
        } else if (key == "--latin") {
            options.latin = value == "1";
            if (options.latin) {
                // 94 classes: the projection has at most 93 discriminant
                // directions, held-out samples need more per class for a
                // stable calibration, and penalties would only push apart
                // letters that are parts of other letters (n in m, l in b)
                // or turned into others (d and p, 6 and 9).
                options.dims = std::min(options.dims, 64);
                options.perFont = std::max(options.perFont, 40);
                options.validationPerClass = 30;
                options.negativesPerKind = 1000;
                options.penaltyRounds = 0;
            }
        } else if (key == "--extractor") {
            options.extractor = value;
        } else if (key == "--small-share") {
            options.synth.smallShare = std::clamp(std::atof(value.c_str()), 0.0, 1.0);
        } else if (key == "--blur-max") {
            options.synth.blurMax = std::clamp(std::atof(value.c_str()), 0.0, 3.0);
        } else if (key == "--resample-share") {
            options.synth.resampleShare = std::clamp(std::atof(value.c_str()), 0.0, 1.0);
        } else {
            std::cerr << "template trainer: unknown option " << key << "\n";
            return 2;
        }
    }
    if (options.output.empty()) {
        std::cerr << "usage: velmora-template-trainer --output FILE [--per-font N] [--classes N] "
                     "[--threads N] [--dims K] [--axes M] [--delta-scale S] [--accept-share F] "
                     "[--prior-weight W] [--penalty-rounds R] [--frequencies LM] [--report FILE] "
                     "[--small-share F] [--blur-max SIGMA] [--resample-share F] [--extractor NAME] "
                     "[--latin 1]\n";
        return 2;
    }
    // An unknown name would yield no features at all, and the trainer would
    // only fail later for want of samples.
    if (!velmora::CreateFeatureExtractor(options.extractor)) {
        std::cerr << "template trainer: unknown feature extractor " << options.extractor << "\n";
        return 2;
    }
    // The trainer's own threads do the parallel work; OpenCV's pool inside
    // them would only compete for the same two cores.
    cv::setNumThreads(1);
    return velmora::trainer::Run(options);
}
