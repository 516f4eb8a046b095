#include "sample_synth.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "recognition/doc_ocr_steps.h"
#include "recognition/ocr_binarize.h"
#include "recognition/ocr_matrix.h"

namespace velmora::trainer {

namespace {

// Puts a coverage map in the middle of a larger zero canvas.
cv::Mat WithMargin(const cv::Mat& coverage, int margin) {
    cv::Mat out;
    cv::copyMakeBorder(coverage, out, margin, margin, margin, margin, cv::BORDER_CONSTANT,
                       cv::Scalar(0));
    return out;
}

}  // namespace

double Uniform(std::mt19937& rng, double lo, double hi) {
    // Own mapping from the engine's bits so that results do not depend on
    // the standard library's distribution code.
    const double u = static_cast<double>(rng()) / 4294967296.0;
    return lo + (hi - lo) * u;
}

GlyphStyle SampleSynth::RandomStyle(std::mt19937& rng) const {
    GlyphStyle style;
    // A whole A4 page under a document camera gives body text of 14 to 24
    // pixels (em); closer shots and headings reach 60.
    const double band = Uniform(rng, 0, 1), small = m_options.smallShare;
    style.pixelSize = static_cast<int>(band < small                       ? Uniform(rng, 13, 25)
                                       : band < small + (1 - small) * 0.6 ? Uniform(rng, 25, 37)
                                                                          : Uniform(rng, 37, 61));
    style.rotationDeg = Uniform(rng, -2.5, 2.5);
    style.shear = Uniform(rng, -0.08, 0.08);
    style.embolden = Uniform(rng, -0.02, 0.04) * style.pixelSize;
    return style;
}

cv::Mat SampleSynth::Photograph(const cv::Mat& coverage, std::mt19937& rng) const {
    const double paper = Uniform(rng, 150, 240);
    const double ink = Uniform(rng, 15, std::min(100.0, paper - 70));
    // Uneven light: a linear ramp in a random direction.
    const double angle = Uniform(rng, 0, 2 * M_PI), amplitude = Uniform(rng, 0, 30);
    const double gx = std::cos(angle) * amplitude / std::max(1, coverage.cols);
    const double gy = std::sin(angle) * amplitude / std::max(1, coverage.rows);
    cv::Mat grey(coverage.size(), CV_32F);
    for (int r = 0; r < grey.rows; ++r) {
        const uint8_t* cov = coverage.ptr<uint8_t>(r);
        float* g = grey.ptr<float>(r);
        for (int c = 0; c < grey.cols; ++c) {
            const double light = (c - grey.cols / 2) * gx + (r - grey.rows / 2) * gy;
            const double p = paper + light, i = ink + light * 0.3;
            g[c] = static_cast<float>(p - (p - i) * cov[c] / 255.0);
        }
    }
    // The lens, the camera's resampling and the page's straightening blur a
    // character by up to about a pixel (blurMax); the straightening's
    // resampling comes on top, below.
    const double sigma = Uniform(rng, 0, m_options.blurMax);
    if (sigma > 0.2) {
        cv::GaussianBlur(grey, grey, cv::Size(), sigma);
    }
    if (m_options.resampleShare > 0 && Uniform(rng, 0, 1) < m_options.resampleShare) {
        // Straightening moves every pixel by a fraction: bilinear
        // interpolation at a random sub-pixel offset and a slight turn.
        const double turn = Uniform(rng, -1.5, 1.5);
        cv::Mat m =
            cv::getRotationMatrix2D(cv::Point2f(grey.cols / 2.0f, grey.rows / 2.0f), turn, 1.0);
        m.at<double>(0, 2) += Uniform(rng, -0.5, 0.5);
        m.at<double>(1, 2) += Uniform(rng, -0.5, 0.5);
        cv::warpAffine(grey, grey, m, grey.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    }
    const double noise = Uniform(rng, 0, 7);
    cv::Mat n(grey.size(), CV_32F);
    cv::RNG cvRng(rng());
    cvRng.fill(n, cv::RNG::NORMAL, 0, noise);
    grey += n;
    cv::Mat out;
    grey.convertTo(out, CV_8U);
    // Most cameras deliver JPEG.
    if (Uniform(rng, 0, 1) < 0.7) {
        std::vector<uchar> jpeg;
        const int quality = static_cast<int>(Uniform(rng, 70, 96));
        if (cv::imencode(".jpg", out, jpeg, {cv::IMWRITE_JPEG_QUALITY, quality})) {
            cv::Mat decoded = cv::imdecode(jpeg, cv::IMREAD_GRAYSCALE);
            if (!decoded.empty()) {
                out = decoded;
            }
        }
    }
    return out;
}

cv::Mat SampleSynth::Cut(const cv::Mat& grey, const cv::Rect& region, CutPart part,
                         std::mt19937& rng) const {
    const cv::Rect r = region & cv::Rect(0, 0, grey.cols, grey.rows);
    if (r.empty()) {
        return {};
    }
    // Binarize the whole picture, as the page would be, then look only at
    // the character's region.
    const cv::Mat mask = 255 - FineBinary(grey, kFineThresholdConstant);
    const cv::Mat inverted = 255 - grey;
    cv::Rect box = InkBoundingBox(mask(r));
    if (box.empty()) {
        return {};
    }
    if (part == CutPart::Pieces) {
        // Consecutive pieces of the character's column profile, never all.
        const auto pieces = CutPieces(mask(r), r.width + 1);
        if (pieces.size() >= 2) {
            const int n = static_cast<int>(pieces.size());
            int i = 0, j = n - 1;
            while (i == 0 && j == n - 1) {
                i = static_cast<int>(Uniform(rng, 0, n));
                j = i + static_cast<int>(Uniform(rng, 0, n - i));
            }
            const int last = std::min(r.width - 1, pieces[j].second + 1);
            box = cv::Rect(pieces[i].first, 0, last - pieces[i].first + 1, r.height);
        } else {
            part = Uniform(rng, 0, 1) < 0.5 ? CutPart::LeftHalf : CutPart::RightHalf;
        }
    }
    if (part == CutPart::LeftHalf || part == CutPart::RightHalf) {
        const int half = std::max(1, box.width / 2);
        if (part == CutPart::RightHalf) {
            box.x += box.width - half;
        }
        box.width = half;
    }
    // Rows: from the first to the last ink row inside the cut's columns.
    const cv::Rect columns(r.x + box.x, r.y, box.width, r.height);
    const cv::Rect rows = InkBoundingBox(mask(columns));
    if (rows.empty()) {
        return {};
    }
    const cv::Rect cut(columns.x, columns.y + rows.y, columns.width, rows.height);
    return CharacterImage(mask(cut), inverted(cut));
}

cv::Mat SampleSynth::RenderOptical(size_t face, char32_t cp, const GlyphStyle& style,
                                   std::mt19937& rng) {
    // A camera sees the printed shape through a lens, not FreeType's
    // hinted rendering at the small size: the glyph is drawn at two to three
    // times the size and brought down by area averaging.
    const double factor = Uniform(rng, 2.0, 3.0);
    GlyphStyle large = style;
    large.pixelSize = static_cast<int>(std::lround(style.pixelSize * factor));
    large.embolden = style.embolden * factor;
    const cv::Mat big = m_renderer.Render(face, cp, large);
    if (big.empty()) {
        return big;
    }
    cv::Mat small;
    cv::resize(big, small,
               cv::Size(std::max(1, static_cast<int>(std::lround(big.cols / factor))),
                        std::max(1, static_cast<int>(std::lround(big.rows / factor)))),
               0, 0, cv::INTER_AREA);
    return small;
}

cv::Mat SampleSynth::Character(size_t face, char32_t cp, std::mt19937& rng, CutPart part) {
    const GlyphStyle style = RandomStyle(rng);
    m_lastPixelSize = style.pixelSize;
    const cv::Mat coverage = RenderOptical(face, cp, style, rng);
    if (coverage.empty()) {
        return {};
    }
    const int margin = std::max(8, style.pixelSize / 2);
    const cv::Mat canvas = WithMargin(coverage, margin);
    const cv::Mat grey = Photograph(canvas, rng);
    cv::Rect region(margin - 2, margin - 2, coverage.cols + 4, coverage.rows + 4);
    return Cut(grey, region, part, rng);
}

cv::Mat SampleSynth::JoinedPair(size_t face, char32_t first, char32_t second, std::mt19937& rng) {
    GlyphStyle style = RandomStyle(rng);
    style.rotationDeg = 0;
    const cv::Mat a = RenderOptical(face, first, style, rng);
    const cv::Mat b = RenderOptical(face, second, style, rng);
    if (a.empty() || b.empty()) {
        return {};
    }
    const int gap = static_cast<int>(Uniform(rng, 0, style.pixelSize / 6.0));
    const int height = std::max(a.rows, b.rows);
    cv::Mat pair = cv::Mat::zeros(height, a.cols + gap + b.cols, CV_8UC1);
    a.copyTo(pair(cv::Rect(0, height - a.rows, a.cols, a.rows)));
    b.copyTo(pair(cv::Rect(a.cols + gap, height - b.rows, b.cols, b.rows)));
    const int margin = std::max(8, style.pixelSize / 2);
    const cv::Mat grey = Photograph(WithMargin(pair, margin), rng);
    return Cut(grey, cv::Rect(margin - 2, margin - 2, pair.cols + 4, pair.rows + 4), CutPart::Whole,
               rng);
}

cv::Mat SampleSynth::Speck(std::mt19937& rng) {
    const int size = static_cast<int>(Uniform(rng, 16, 61));
    cv::Mat coverage = cv::Mat::zeros(size, size, CV_8UC1);
    const int blots = 1 + static_cast<int>(Uniform(rng, 0, 3));
    for (int i = 0; i < blots; ++i) {
        const cv::Point centre(static_cast<int>(Uniform(rng, 0, size)),
                               static_cast<int>(Uniform(rng, 0, size)));
        const cv::Size axes(1 + static_cast<int>(Uniform(rng, 0, size / 5.0)),
                            1 + static_cast<int>(Uniform(rng, 0, size / 5.0)));
        // Round blots only: a straight scratch is indistinguishable from
        // a real stroke character such as 一.
        cv::ellipse(coverage, centre, axes, Uniform(rng, 0, 180), 0, 360, cv::Scalar(255),
                    cv::FILLED, cv::LINE_AA);
    }
    const int margin = 8;
    const cv::Mat grey = Photograph(WithMargin(coverage, margin), rng);
    return Cut(grey, cv::Rect(margin - 2, margin - 2, size + 4, size + 4), CutPart::Whole, rng);
}

}  // namespace velmora::trainer
