#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace velmora::trainer {

// A face the trainer renders from, found through fontconfig.
struct FaceSource {
    std::string name;  // what was asked for, e.g. "Noto Serif CJK SC:style=Bold"
    std::string file;
    int index = 0;
};

// The faces among the wanted ones (fontconfig pattern, family it must
// resolve to) that fontconfig resolves to the family asked for (a
// substitute family is left out), in the order asked.
std::vector<FaceSource> FindFaces(const std::vector<std::pair<std::string, std::string>>& wanted);

// The faces the template is trained on.
std::vector<FaceSource> FindTrainingFaces();

// The faces the half-width Latin template is trained on: the Latin glyphs
// of the CJK training faces and the Western faces Chinese documents are
// set with on Linux (DejaVu, Liberation).
std::vector<FaceSource> FindLatinTrainingFaces();

// How one glyph is drawn: pixel size, a small rotation and shear, and
// stroke weight change (positive thickens), all applied to the outline.
struct GlyphStyle {
    int pixelSize = 32;
    double rotationDeg = 0;
    double shear = 0;
    double embolden = 0;  // pixels added to (or taken from) each stroke side
};

// FreeType renderer over a fixed list of faces. Not thread-safe: each thread
// makes its own.
class GlyphRenderer {
public:
    explicit GlyphRenderer(const std::vector<FaceSource>& faces);
    ~GlyphRenderer();
    GlyphRenderer(const GlyphRenderer&) = delete;
    GlyphRenderer& operator=(const GlyphRenderer&) = delete;

    bool Ok() const;
    size_t FaceCount() const;
    bool HasGlyph(size_t face, char32_t codePoint) const;
    // Coverage bitmap (0 none .. 255 full) of the glyph; empty when the face
    // lacks it or it draws nothing.
    cv::Mat Render(size_t face, char32_t codePoint, const GlyphStyle& style);

    // A glyph for page layout: coverage, its offset from the pen position
    // on the baseline (left, top above the baseline) and the advance.
    struct Placed {
        cv::Mat coverage;
        int left = 0;
        int top = 0;
        int advance = 0;
    };
    Placed RenderPlaced(size_t face, char32_t codePoint, int pixelSize);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace velmora::trainer
