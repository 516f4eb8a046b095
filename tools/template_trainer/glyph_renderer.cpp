/*
 * Finds font files through fontconfig and draws their glyphs with FreeType as 8-bit coverage
 * bitmaps. FindFaces keeps a match only when it resolves to the wanted family, so a substitute
 * font never enters training. GlyphRenderer owns one FreeType library and the faces that opened,
 * indexed in source order minus any that failed to open. Render draws with a rotation, shear and
 * emboldening for training samples, and RenderPlaced draws untransformed with pen offsets for page
 * layout. Both set the face's transform, which persists on the face between calls.
 */
#include "glyph_renderer.h"

#include <cmath>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace velmora::trainer {

namespace {

// Lets the unique_ptr free each fontconfig pattern on every early continue.
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

}  // namespace

std::vector<FaceSource> FindFaces(const std::vector<std::pair<std::string, std::string>>& wanted) {
    std::vector<FaceSource> faces;
    // Without fontconfig the result is an empty list, which callers treat as no faces found.
    if (!FcInit()) {
        return faces;
    }
    for (const auto& [patternText, wantedFamily] : wanted) {
        PatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>(patternText.c_str())));
        if (!pattern) {
            continue;
        }
        // Fills the pattern's unset properties before matching, as fontconfig requires.
        FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        // A match comes back even for a missing font, as the closest substitute, hence the family
        // check below.
        PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
        if (!match) {
            continue;
        }
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        int index = 0;
        if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) != FcResultMatch) {
            continue;
        }
        bool familyOk = false;
        // A font can list several family names; any one equal to the wanted name is enough.
        for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &family) == FcResultMatch;
             ++i) {
            familyOk = familyOk || std::string(reinterpret_cast<char*>(family)) == wantedFamily;
        }
        if (familyOk) {
            // The file string belongs to the match, which is destroyed at the end of the
            // iteration, so it is copied here.
            faces.push_back({patternText, reinterpret_cast<char*>(file), index});
        }
    }
    return faces;
}

std::vector<FaceSource> FindTrainingFaces() {
    // Song/Ming, Hei and Kai styles in two weights where the packages have
    // them. Never add a face the evaluation set (tools/ocr_evalset) marks
    // as unseen, nor the faces kept for the independent check
    // (fonts-arphic-gbsn00lp, fonts-arphic-gkai00mp).
    return FindFaces({
        {"Noto Sans CJK SC:style=Regular", "Noto Sans CJK SC"},
        {"Noto Sans CJK SC:style=Bold", "Noto Sans CJK SC"},
        {"Noto Serif CJK SC:style=Regular", "Noto Serif CJK SC"},
        {"Noto Serif CJK SC:style=Bold", "Noto Serif CJK SC"},
        {"WenQuanYi Zen Hei", "WenQuanYi Zen Hei"},
        {"WenQuanYi Micro Hei", "WenQuanYi Micro Hei"},
        {"AR PL UMing CN", "AR PL UMing CN"},
        {"AR PL UKai CN", "AR PL UKai CN"},
    });
}

std::vector<FaceSource> FindLatinTrainingFaces() {
    // Never Nimbus (URW) nor the Latin of the faces the evaluation set marks
    // as unseen: those check the Latin template on faces it never saw.
    std::vector<FaceSource> faces = FindTrainingFaces();
    const std::vector<FaceSource> western = FindFaces({
        {"DejaVu Sans:style=Book", "DejaVu Sans"},
        {"DejaVu Sans:style=Bold", "DejaVu Sans"},
        {"DejaVu Serif:style=Book", "DejaVu Serif"},
        {"DejaVu Sans Mono:style=Book", "DejaVu Sans Mono"},
        {"Liberation Sans:style=Regular", "Liberation Sans"},
        {"Liberation Sans:style=Bold", "Liberation Sans"},
        {"Liberation Serif:style=Regular", "Liberation Serif"},
        {"Liberation Serif:style=Bold", "Liberation Serif"},
        {"Liberation Mono:style=Regular", "Liberation Mono"},
    });
    // Appending keeps the CJK faces at the same indices as in FindTrainingFaces.
    faces.insert(faces.end(), western.begin(), western.end());
    return faces;
}

struct GlyphRenderer::Impl {
    FT_Library library = nullptr;
    std::vector<FT_Face> faces;
};

GlyphRenderer::GlyphRenderer(const std::vector<FaceSource>& faces) : m_impl(new Impl) {
    // On failure no face is opened and Ok() stays false.
    if (FT_Init_FreeType(&m_impl->library) != 0) {
        m_impl->library = nullptr;
        return;
    }
    for (const FaceSource& source : faces) {
        FT_Face face = nullptr;
        // A face that fails to open is skipped, so later indices shift down by one.
        if (FT_New_Face(m_impl->library, source.file.c_str(), source.index, &face) == 0) {
            m_impl->faces.push_back(face);
        }
    }
}

GlyphRenderer::~GlyphRenderer() {
    for (FT_Face face : m_impl->faces) {
        FT_Done_Face(face);
    }
    if (m_impl->library) {
        FT_Done_FreeType(m_impl->library);
    }
}

bool GlyphRenderer::Ok() const { return m_impl->library && !m_impl->faces.empty(); }

size_t GlyphRenderer::FaceCount() const { return m_impl->faces.size(); }

bool GlyphRenderer::HasGlyph(size_t face, char32_t codePoint) const {
    // Glyph index 0 is the missing-glyph slot, so nonzero means the face has the character.
    return face < m_impl->faces.size() && FT_Get_Char_Index(m_impl->faces[face], codePoint) != 0;
}

cv::Mat GlyphRenderer::Render(size_t faceIndex, char32_t codePoint, const GlyphStyle& style) {
    if (faceIndex >= m_impl->faces.size()) {
        return {};
    }
    FT_Face face = m_impl->faces[faceIndex];
    // A width of 0 makes the width equal to the pixel height.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(style.pixelSize)) != 0) {
        return {};
    }
    const double a = style.rotationDeg * M_PI / 180.0;
    // Rotation times a horizontal shear, in 16.16 fixed point.
    const double xx = std::cos(a), xy = -std::sin(a) + std::cos(a) * style.shear;
    const double yx = std::sin(a), yy = std::cos(a) + std::sin(a) * style.shear;
    FT_Matrix matrix{static_cast<FT_Fixed>(xx * 65536), static_cast<FT_Fixed>(xy * 65536),
                     static_cast<FT_Fixed>(yx * 65536), static_cast<FT_Fixed>(yy * 65536)};
    // The transform stays set on the face, which is why RenderPlaced resets it.
    FT_Set_Transform(face, &matrix, nullptr);
    const FT_UInt glyph = FT_Get_Char_Index(face, codePoint);
    // Loading the outline rather than an embedded bitmap lets the transform and emboldening apply.
    if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return {};
    }
    if (style.embolden != 0) {
        // Strength is in 26.6 units (64 per pixel) and widens the whole stroke, so doubling gives
        // each side embolden pixels. For example, 0.5 gives 64 units in total, half a pixel per
        // side; a negative value thins.
        const FT_Pos strength = static_cast<FT_Pos>(style.embolden * 64 * 2);
        FT_Outline_EmboldenXY(&face->glyph->outline, strength, strength);
    }
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        return {};
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    // Glyphs that draw nothing, such as a space, yield an empty matrix.
    if (bitmap.rows == 0 || bitmap.width == 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
        return {};
    }
    cv::Mat view(static_cast<int>(bitmap.rows), static_cast<int>(bitmap.width), CV_8UC1,
                 bitmap.buffer, static_cast<size_t>(std::abs(bitmap.pitch)));
    // The view wraps FreeType's slot buffer, which the next load overwrites, so it is cloned.
    return view.clone();
}

GlyphRenderer::Placed GlyphRenderer::RenderPlaced(size_t faceIndex, char32_t codePoint,
                                                  int pixelSize) {
    Placed placed;
    if (faceIndex >= m_impl->faces.size()) {
        return placed;
    }
    FT_Face face = m_impl->faces[faceIndex];
    // Clears any rotation or shear left on the face by Render.
    FT_Set_Transform(face, nullptr, nullptr);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0 ||
        FT_Load_Char(face, codePoint, FT_LOAD_RENDER) != 0) {
        return placed;
    }
    const FT_GlyphSlot slot = face->glyph;
    // The advance is in 26.6 units; shifting by 6 floors it to whole pixels.
    placed.advance = static_cast<int>(slot->advance.x >> 6);
    placed.left = slot->bitmap_left;
    placed.top = slot->bitmap_top;
    const FT_Bitmap& bitmap = slot->bitmap;
    // A blank glyph still reports its advance but leaves coverage empty.
    if (bitmap.rows > 0 && bitmap.width > 0 && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        cv::Mat view(static_cast<int>(bitmap.rows), static_cast<int>(bitmap.width), CV_8UC1,
                     bitmap.buffer, static_cast<size_t>(std::abs(bitmap.pitch)));
        placed.coverage = view.clone();
    }
    return placed;
}

}  // namespace velmora::trainer
