// Builds the OCR evaluation set: printed Chinese pages set from a text
// corpus in several faces and sizes, photographed by a simulated document
// camera (turned and in perspective on a desk, uneven light, blur, noise,
// JPEG), with the ground truth text and the page cut back out of the photo
// along its known corners. Deterministic.
//
//   velmora-ocr-evalset --corpus FILE --out DIR [--pages-per-style N]
//
// For each page NAME: NAME.jpg (camera frame), NAME.page.png (the page cut
// out of the frame), NAME.txt (UTF-8 truth, one line per printed line), and
// one line "NAME<TAB>face<TAB>size" in DIR/index.tsv.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../template_trainer/glyph_renderer.h"

namespace {

using velmora::trainer::FaceSource;
using velmora::trainer::GlyphRenderer;

std::u32string Utf8ToU32(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        char32_t cp = 0;
        int n = 0;
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c >> 5) == 6) { cp = c & 0x1f; n = 2; }
        else if ((c >> 4) == 14) { cp = c & 0x0f; n = 3; }
        else if ((c >> 3) == 30) { cp = c & 0x07; n = 4; }
        else { ++i; continue; }
        if (i + n > s.size()) break;
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (s[i + k] & 0x3f);
        out += cp;
        i += n;
    }
    return out;
}

std::string U32ToUtf8(const std::u32string& s) {
    std::string out;
    for (char32_t cp : s) {
        if (cp < 0x80) out += static_cast<char>(cp);
        else if (cp < 0x800) { out += static_cast<char>(0xC0 | (cp >> 6)); out += static_cast<char>(0x80 | (cp & 0x3f)); }
        else if (cp < 0x10000) { out += static_cast<char>(0xE0 | (cp >> 12)); out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f)); out += static_cast<char>(0x80 | (cp & 0x3f)); }
        else { out += static_cast<char>(0xF0 | (cp >> 18)); out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f)); out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f)); out += static_cast<char>(0x80 | (cp & 0x3f)); }
    }
    return out;
}

bool IsCjk(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }
bool IsChinesePunct(char32_t c) {
    return std::u32string_view(U"，。、；：？！“”‘’（）《》").find(c) != std::u32string_view::npos;
}

// Paragraphs of printed Chinese prose: fortunes whose lines hold only Han
// characters and Chinese punctuation (no Latin text, no colour codes).
std::vector<std::u32string> LoadParagraphs(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::u32string> paragraphs;
    std::string line;
    std::u32string current;
    auto flush = [&]() {
        if (current.size() >= 12) paragraphs.push_back(current);
        current.clear();
    };
    while (std::getline(in, line)) {
        const std::u32string u = Utf8ToU32(line);
        if (u.empty() || u == U"%") { flush(); continue; }
        bool ok = true;
        int han = 0;
        for (char32_t c : u) {
            if (IsCjk(c)) ++han;
            else if (!IsChinesePunct(c)) { ok = false; break; }
        }
        if (!ok || han == 0) { flush(); continue; }
        current += u;
    }
    flush();
    return paragraphs;
}

double Uniform(std::mt19937& rng, double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(rng()) / 4294967296.0);
}

struct Page {
    cv::Mat image;  // white paper, black print
    std::vector<std::u32string> lines;
};

Page SetPage(GlyphRenderer& renderer, size_t face, int size, const std::vector<std::u32string>& paragraphs,
             size_t& next) {
    const int width = 1240, height = 1754, margin = 100;
    Page page;
    page.image = cv::Mat(height, width, CV_8UC1, cv::Scalar(250));
    const int lineHeight = static_cast<int>(size * 1.7);
    int baseline = margin + size;
    while (baseline + lineHeight / 2 < height - margin && !paragraphs.empty()) {
        const std::u32string& text = paragraphs[next % paragraphs.size()];
        ++next;
        std::u32string line;
        int x = margin + 2 * size;  // first-line indent
        for (size_t i = 0; i <= text.size(); ++i) {
            const bool end = i == text.size();
            GlyphRenderer::Placed g;
            if (!end) g = renderer.RenderPlaced(face, text[i], size);
            if (end || x + g.advance > width - margin) {
                if (!line.empty()) page.lines.push_back(line);
                line.clear();
                x = margin;
                baseline += lineHeight;
                if (end || baseline + lineHeight / 2 >= height - margin) break;
            }
            if (!g.coverage.empty()) {
                const cv::Rect r(x + g.left, baseline - g.top, g.coverage.cols, g.coverage.rows);
                const cv::Rect clipped = r & cv::Rect(0, 0, width, height);
                if (!clipped.empty()) {
                    cv::Mat dst = page.image(clipped);
                    const cv::Mat cov = g.coverage(clipped - r.tl());
                    for (int yy = 0; yy < dst.rows; ++yy)
                        for (int xx = 0; xx < dst.cols; ++xx) {
                            const int v = dst.at<uint8_t>(yy, xx) - (dst.at<uint8_t>(yy, xx) - 25) * cov.at<uint8_t>(yy, xx) / 255;
                            dst.at<uint8_t>(yy, xx) = static_cast<uint8_t>(v);
                        }
                }
            }
            line += text[i];
            x += g.advance;
        }
    }
    return page;
}

// The page on a desk as a document camera sees it; `corners` gets where the
// page's corners landed in the frame.
cv::Mat Photograph(const cv::Mat& page, std::mt19937& rng, std::vector<cv::Point2f>& corners) {
    const cv::Size frameSize(2048, 1536);
    cv::Mat desk(frameSize, CV_8UC3);
    const cv::Vec3b wood(50 + rng() % 30, 80 + rng() % 30, 110 + rng() % 30);
    for (int y = 0; y < desk.rows; ++y)
        for (int x = 0; x < desk.cols; ++x) {
            const double grain = 12 * std::sin(y * 0.05 + std::sin(x * 0.01) * 3);
            for (int c = 0; c < 3; ++c)
                desk.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<uint8_t>(wood[c] + grain);
        }
    const double scale = 1400.0 / page.rows * Uniform(rng, 0.95, 1.02);
    const double angle = Uniform(rng, -7, 7) * M_PI / 180;
    const cv::Point2f centre(frameSize.width / 2 + Uniform(rng, -60, 60), frameSize.height / 2 + Uniform(rng, -20, 20));
    const cv::Point2f src[4] = {{0, 0}, {static_cast<float>(page.cols), 0},
                                {static_cast<float>(page.cols), static_cast<float>(page.rows)}, {0, static_cast<float>(page.rows)}};
    cv::Point2f dst[4];
    corners.clear();
    for (int i = 0; i < 4; ++i) {
        const double x = (src[i].x - page.cols / 2.0) * scale, y = (src[i].y - page.rows / 2.0) * scale;
        // Perspective: the far edge (top) a little narrower.
        const double keystone = 1.0 - 0.04 * (src[i].y == 0 ? 1 : 0) * Uniform(rng, 0.5, 1.0);
        const double xr = x * keystone * std::cos(angle) - y * std::sin(angle);
        const double yr = x * keystone * std::sin(angle) + y * std::cos(angle);
        dst[i] = cv::Point2f(static_cast<float>(centre.x + xr + Uniform(rng, -8, 8)),
                             static_cast<float>(centre.y + yr + Uniform(rng, -8, 8)));
        corners.push_back(dst[i]);
    }
    const cv::Mat h = cv::getPerspectiveTransform(src, dst);
    cv::Mat colourPage;
    cv::cvtColor(page, colourPage, cv::COLOR_GRAY2BGR);
    cv::Mat frame = desk.clone();
    cv::warpPerspective(colourPage, frame, h, frameSize, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    // Uneven light: a tilted plane of brightness and a vignette.
    cv::Mat light(frameSize, CV_32F);
    const double gx = Uniform(rng, -0.25, 0.25) / frameSize.width, gy = Uniform(rng, -0.25, 0.25) / frameSize.height;
    for (int y = 0; y < light.rows; ++y)
        for (int x = 0; x < light.cols; ++x) {
            const double dx = (x - frameSize.width / 2.0) / frameSize.width, dy = (y - frameSize.height / 2.0) / frameSize.height;
            light.at<float>(y, x) = static_cast<float>(0.92 + gx * (x - frameSize.width / 2.0) + gy * (y - frameSize.height / 2.0) - 0.35 * (dx * dx + dy * dy));
        }
    cv::Mat f32;
    frame.convertTo(f32, CV_32FC3);
    std::vector<cv::Mat> ch;
    cv::split(f32, ch);
    for (cv::Mat& c : ch) c = c.mul(light);
    cv::merge(ch, f32);
    cv::GaussianBlur(f32, f32, cv::Size(), Uniform(rng, 0.6, 1.1));
    cv::Mat noise(f32.size(), CV_32FC3);
    cv::RNG cvRng(rng());
    cvRng.fill(noise, cv::RNG::NORMAL, 0, 4);
    f32 += noise;
    f32.convertTo(frame, CV_8UC3);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", frame, jpeg, {cv::IMWRITE_JPEG_QUALITY, 85});
    return cv::imdecode(jpeg, cv::IMREAD_COLOR);
}

}  // namespace

int main(int argc, char** argv) {
    std::string corpus, out;
    int perStyle = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--corpus") corpus = v;
        else if (k == "--out") out = v;
        else if (k == "--pages-per-style") perStyle = std::max(1, std::atoi(v.c_str()));
    }
    if (corpus.empty() || out.empty()) {
        std::cerr << "usage: velmora-ocr-evalset --corpus FILE --out DIR [--pages-per-style N]\n";
        return 2;
    }
    const std::vector<std::u32string> paragraphs = LoadParagraphs(corpus);
    if (paragraphs.empty()) {
        std::cerr << "velmora-ocr-evalset: no usable paragraphs in " << corpus << "\n";
        return 1;
    }
    // Song (serif), Hei (sans) and Kai faces.
    const std::vector<std::pair<std::string, std::string>> styles = {
        {"Noto Serif CJK SC:style=Regular", "song"}, {"Noto Sans CJK SC:style=Regular", "hei"},
        {"AR PL UKai CN", "kai"}};
    std::vector<FaceSource> all = velmora::trainer::FindTrainingFaces();
    std::vector<FaceSource> faces;
    std::vector<std::string> faceNames;
    for (const auto& [pattern, shortName] : styles) {
        for (const FaceSource& f : all) {
            if (f.name == pattern) {
                faces.push_back(f);
                faceNames.push_back(shortName);
            }
        }
    }
    GlyphRenderer renderer(faces);
    if (!renderer.Ok()) {
        std::cerr << "velmora-ocr-evalset: no faces\n";
        return 1;
    }
    std::filesystem::create_directories(out);
    std::ofstream index(std::filesystem::path(out) / "index.tsv");
    const int sizes[] = {30, 42};  // pixels on the 150 dpi page: about 11 pt and 15 pt
    size_t next = 0;
    for (size_t f = 0; f < faces.size(); ++f) {
        for (int size : sizes) {
            for (int p = 0; p < perStyle; ++p) {
                std::mt19937 rng(static_cast<uint32_t>(1000 * f + 10 * size + p));
                const Page page = SetPage(renderer, f, size, paragraphs, next);
                std::vector<cv::Point2f> corners;
                const cv::Mat frame = Photograph(page.image, rng, corners);
                // The page cut back out along its known corners, as a perfect
                // page detector would.
                const float w = static_cast<float>(cv::norm(corners[1] - corners[0]));
                const float h = static_cast<float>(cv::norm(corners[3] - corners[0]));
                const cv::Point2f upright[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
                cv::Mat crop;
                cv::warpPerspective(frame, crop, cv::getPerspectiveTransform(corners.data(), upright),
                                    cv::Size(static_cast<int>(w), static_cast<int>(h)));
                std::ostringstream name;
                name << faceNames[f] << "_" << size << "_" << p;
                const std::filesystem::path base = std::filesystem::path(out) / name.str();
                cv::imwrite(base.string() + ".jpg", frame, {cv::IMWRITE_JPEG_QUALITY, 92});
                cv::imwrite(base.string() + ".page.png", crop);
                std::ofstream truth(base.string() + ".txt", std::ios::binary);
                for (const auto& line : page.lines) truth << U32ToUtf8(line) << "\n";
                // Size as the camera sees it: the page scaled into the frame.
                index << name.str() << "\t" << faceNames[f] << "\t" << size << "\n";
            }
        }
    }
    return 0;
}
