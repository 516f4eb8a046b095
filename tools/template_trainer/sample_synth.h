#pragma once

#include <random>

#include <opencv2/core.hpp>

#include "glyph_renderer.h"

namespace velmora::trainer {

// Which part of the rendered ink the cut takes: the whole of it, its left or
// right half (a cut through the middle of a character), or some of the
// column-profile pieces the document pipeline cuts it into but not all.
enum class CutPart { Whole, LeftHalf, RightHalf, Pieces };

// How the synthetic camera draws and degrades its characters.
struct SynthOptions {
    // Share of characters drawn at body-text size of a whole-page frame
    // (13 to 24 pixels).
    double smallShare = 0.65;
    // Largest blur (Gaussian sigma in pixels) of the lens and the camera.
    double blurMax = 1.3;
    // Share of pictures resampled once more at a sub-pixel offset, as the
    // page's straightening and cutting does to every character it reads.
    double resampleShare = 0.7;
};

// Draws characters the way a document camera sees printed text — size 13 to
// 60 pixels, a slight turn and shear, thinner or bolder strokes, uneven paper
// light, blur and noise — and passes the picture through the recogniser's
// own stroke binarization and cut preparation. Every result is the byte
// image the classifier would be shown for that cut.
class SampleSynth {
public:
    explicit SampleSynth(GlyphRenderer& renderer, const SynthOptions& options = {})
        : m_renderer(renderer), m_options(options) {}

    cv::Mat Character(size_t face, char32_t cp, std::mt19937& rng, CutPart part = CutPart::Whole);
    // Two characters side by side, cut as one.
    cv::Mat JoinedPair(size_t face, char32_t first, char32_t second, std::mt19937& rng);
    // A few blots with no character in them.
    cv::Mat Speck(std::mt19937& rng);
    // The pixel size (em) the last Character() was drawn at.
    int LastPixelSize() const { return m_lastPixelSize; }

private:
    GlyphStyle RandomStyle(std::mt19937& rng) const;
    // The glyph's coverage as an optical system delivers it at the style's
    // size (drawn larger, averaged down).
    cv::Mat RenderOptical(size_t face, char32_t cp, const GlyphStyle& style, std::mt19937& rng);
    // Puts coverage maps on a paper background and degrades it; `ink` gets
    // the area the glyphs cover.
    cv::Mat Photograph(const cv::Mat& coverage, std::mt19937& rng) const;
    cv::Mat Cut(const cv::Mat& grey, const cv::Rect& region, CutPart part, std::mt19937& rng) const;

    GlyphRenderer& m_renderer;
    SynthOptions m_options;
    int m_lastPixelSize = 0;
};

double Uniform(std::mt19937& rng, double lo, double hi);

}  // namespace velmora::trainer
