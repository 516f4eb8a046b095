/*
 * Lays out and rasterises one line of UTF-8 text into an 8-bit coverage image. The constructor
 * asks fontconfig for a sorted, trimmed list of faces for the family and keeps at most kMaxFaces
 * of them as slots that load on first use. The first loadable face's ascent and descent fix one em
 * size for every face, and that face moves to the front as the primary face. LayOut decodes the
 * text, picks the first face holding each code point and sums the advances; Measure and Render
 * both call it, and Render then rasterises only the glyphs that touch the window.
 */
#include "capture/text_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace velmora {

// The lead byte gives the payload bits and the number of continuation bytes. For example, C3 A9
// yields 0x03, then (0x03 << 6) | 0x29 = 0xE9.
std::u32string DecodeUtf8(const std::string& utf8) {
    std::u32string out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            // A stray continuation byte or an invalid lead byte becomes one replacement character
            // and consumes only itself.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int e = 1; e <= extra; ++e) {
            // A sequence cut short by the end of the string or by a non-continuation byte fails
            // here.
            if (i + e >= n || (s[i + e] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[i + e] & 0x3F);
        }
        if (!ok) {
            // Only the lead byte is skipped, so the bytes after it are decoded again as fresh
            // characters.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

namespace {

// fontconfig's global configuration is initialised once per process.
FcConfig* FontConfig() {
    static std::once_flag once;
    static FcConfig* config = nullptr;
    // A failed initialisation leaves config null for good; the constructor then stays invalid.
    std::call_once(once, [] { config = FcInitLoadConfigAndFonts(); });
    return config;
}

struct FaceSlot {
    std::string file;
    int index = 0;
    FcCharSet* charset = nullptr;  // owned by the font set
    FT_Face face = nullptr;        // loaded on first use
    // Set after a failed load so that the file is not opened again for every character.
    bool failed = false;
};

// Enough fallbacks to cover Latin, CJK and symbols without loading every
// installed font.
constexpr size_t kMaxFaces = 24;

}  // namespace

struct CTextRasterizer::Impl {
    FT_Library library = nullptr;
    FcFontSet* fontSet = nullptr;
    std::vector<FaceSlot> faces;
    int pixelHeight = 0;
    double emPixels = 0;
    int baseline = 0;

    // Faces are released before the font set and the FreeType library they came from.
    ~Impl() {
        for (FaceSlot& slot : faces) {
            if (slot.face) FT_Done_Face(slot.face);
        }
        if (fontSet) FcFontSetDestroy(fontSet);
        if (library) FT_Done_FreeType(library);
    }

    FT_Face Load(FaceSlot& slot) {
        if (slot.face || slot.failed) return slot.face;
        // Faces that are not scalable are refused, because every face must be drawn at the one
        // computed em size.
        if (FT_New_Face(library, slot.file.c_str(), slot.index, &slot.face) != 0 ||
            !FT_IS_SCALABLE(slot.face)) {
            if (slot.face) FT_Done_Face(slot.face);
            slot.face = nullptr;
            slot.failed = true;
            return nullptr;
        }
        if (emPixels > 0) {
            FT_Set_Char_Size(slot.face, 0, static_cast<FT_F26Dot6>(std::lround(emPixels * 64.0)),
                             72, 72);
        }
        return slot.face;
    }

    // First face that has the character; the primary face otherwise (its
    // missing-glyph box then marks the gap).
    FT_Face FaceFor(char32_t cp) {
        for (FaceSlot& slot : faces) {
            // A slot without a charset is not excluded here; FT_Get_Char_Index still decides,
            // because the face's own cmap is what gets drawn.
            if (slot.charset && !FcCharSetHasChar(slot.charset, cp)) continue;
            if (FT_Face face = Load(slot)) {
                if (FT_Get_Char_Index(face, cp) != 0) return face;
            }
        }
        // After the rotate in the constructor, the first loadable face is the primary one. Null is
        // returned only when no face loads at all.
        for (FaceSlot& slot : faces) {
            if (FT_Face face = Load(slot)) return face;
        }
        return nullptr;
    }
};

CTextRasterizer::CTextRasterizer(const std::string& family, int pixelHeight)
    : m_impl(std::make_unique<Impl>()) {
    Impl& d = *m_impl;
    d.pixelHeight = pixelHeight;
    // An early return leaves emPixels at 0, so IsValid is false and Measure and Render return
    // empty results.
    if (pixelHeight <= 0 || FT_Init_FreeType(&d.library) != 0) return;
    FcConfig* config = FontConfig();
    if (!config) return;

    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Trimmed: each face kept adds characters the faces before it lack, so
    // the list is the fallback chain (Latin first, then CJK and symbols).
    d.fontSet = FcFontSort(config, pattern, FcTrue, nullptr, &result);
    // The font set no longer needs the pattern once the sort is done.
    FcPatternDestroy(pattern);
    if (!d.fontSet) return;

    for (int i = 0; i < d.fontSet->nfont && d.faces.size() < kMaxFaces; ++i) {
        FcPattern* font = d.fontSet->fonts[i];
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        FaceSlot slot;
        slot.file = reinterpret_cast<const char*>(file);
        // A font without FC_INDEX keeps index 0. The charset pointer stays owned by fontSet, which
        // lives as long as the faces do.
        FcPatternGetInteger(font, FC_INDEX, 0, &slot.index);
        FcPatternGetCharSet(font, FC_CHARSET, 0, &slot.charset);
        d.faces.push_back(std::move(slot));
    }

    // The cell height (ascent + descent) of the first loadable face sets the
    // em size every face is drawn at, so fallback glyphs match in size.
    for (FaceSlot& slot : d.faces) {
        FT_Face face = d.Load(slot);
        if (!face) continue;
        const double cellUnits = static_cast<double>(face->ascender) - face->descender;
        if (cellUnits <= 0) continue;
        // Example: pixelHeight 100, units_per_EM 2048, ascender 1854 and descender -434 give a
        // cell of 2288 units. The em is then 100 × 2048 / 2288 ≈ 89.51 px and the baseline is
        // round(1854 × 89.51 / 2048) = 81.
        d.emPixels = pixelHeight * face->units_per_EM / cellUnits;
        d.baseline =
            static_cast<int>(std::lround(face->ascender * d.emPixels / face->units_per_EM));
        // This moves the chosen slot to the front and keeps the others in order. The &slot offset
        // is valid because faces is not resized in this loop.
        std::rotate(d.faces.begin(), d.faces.begin() + (&slot - d.faces.data()),
                    d.faces.begin() + (&slot - d.faces.data()) + 1);
        break;
    }
    // If no face has a positive cell height, the rasterizer stays invalid.
    if (d.emPixels <= 0) return;
    // Faces loaded during the search were opened while emPixels was 0. At 72 dpi a 26.6 point size
    // equals pixels.
    for (FaceSlot& slot : d.faces) {
        if (slot.face) {
            FT_Set_Char_Size(slot.face, 0, static_cast<FT_F26Dot6>(std::lround(d.emPixels * 64.0)),
                             72, 72);
        }
    }
}

CTextRasterizer::~CTextRasterizer() = default;

bool CTextRasterizer::IsValid() const { return m_impl->emPixels > 0; }

std::string CTextRasterizer::PrimaryFaceFile() const {
    // The file is the primary face's only once the constructor has sized the faces; otherwise the
    // result is an empty string.
    return IsValid() && !m_impl->faces.empty() ? m_impl->faces.front().file : std::string();
}

namespace {

struct PlacedGlyph {
    FT_Face face;
    FT_UInt glyph;
    // The glyph's starting pen position on the line, counted from the line's left edge.
    long penX;  // 26.6 fixed point
};

}  // namespace

// Faces and advances of every character; the line's width in *width.
static std::vector<PlacedGlyph> LayOut(CTextRasterizer::Impl& d, const std::string& utf8,
                                       int* width) {
    std::vector<PlacedGlyph> placed;
    long pen = 0;
    for (char32_t cp : DecodeUtf8(utf8)) {
        FT_Face face = d.FaceFor(cp);
        // A character with no usable face, or whose glyph fails to load, is dropped and adds no
        // advance.
        if (!face) continue;
        const FT_UInt glyph = FT_Get_Char_Index(face, cp);
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP) != 0) continue;
        placed.push_back({face, glyph, pen});
        pen += face->glyph->advance.x;
    }
    *width = static_cast<int>((pen + 63) / 64);
    return placed;
}

cv::Size CTextRasterizer::Measure(const std::string& utf8) const {
    if (!IsValid() || utf8.empty()) return {};
    int width = 0;
    LayOut(*m_impl, utf8, &width);
    // The height is always the cell height. A line whose characters were all dropped measures
    // empty.
    return width > 0 ? cv::Size(width, m_impl->pixelHeight) : cv::Size();
}

cv::Mat CTextRasterizer::Render(const std::string& utf8) const {
    // An empty extent makes an empty window, so the overload returns an empty Mat.
    return Render(utf8, cv::Rect(cv::Point(), Measure(utf8)));
}

cv::Mat CTextRasterizer::Render(const std::string& utf8, const cv::Rect& window) const {
    if (!IsValid() || utf8.empty()) return {};
    int width = 0;
    const std::vector<PlacedGlyph> placed = LayOut(*m_impl, utf8, &width);
    // The window is clipped to the text extent, and the coverage image is sized to the clipped
    // area only.
    const cv::Rect area = window & cv::Rect(0, 0, width, m_impl->pixelHeight);
    if (area.empty()) return {};

    cv::Mat coverage(area.size(), CV_8UC1, cv::Scalar(0));
    for (const PlacedGlyph& p : placed) {
        // The pen is rounded to the nearest pixel (+32 in 26.6).
        const int penX = static_cast<int>((p.penX + 32) / 64);
        // Skip glyphs outside the window before rasterising them: at large
        // sizes most of a long line falls off the page.
        if (FT_Load_Glyph(p.face, p.glyph, FT_LOAD_NO_BITMAP) != 0) continue;
        FT_BBox box;
        FT_Outline_Get_CBox(&p.face->glyph->outline, &box);
        // The control box is in 26.6 units and is widened by one pixel on each side to allow for
        // truncation. The result is a conservative test of whether the glyph touches the area.
        const cv::Rect glyphArea(penX + static_cast<int>(box.xMin >> 6) - 1,
                                 m_impl->baseline - static_cast<int>((box.yMax + 63) >> 6) - 1,
                                 static_cast<int>((box.xMax - box.xMin) >> 6) + 3,
                                 static_cast<int>((box.yMax - box.yMin) >> 6) + 3);
        if ((glyphArea & area).empty()) continue;
        // Each face's glyph slot holds only its last loaded glyph, so the glyph is loaded again
        // with rendering on.
        if (FT_Load_Glyph(p.face, p.glyph, FT_LOAD_NO_BITMAP | FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = p.face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
        const int originX = penX + slot->bitmap_left - area.x;
        // bitmap_top is the height of the bitmap's top row above the baseline.
        const int originY = m_impl->baseline - slot->bitmap_top - area.y;
        for (unsigned r = 0; r < bitmap.rows; ++r) {
            const int y = originY + static_cast<int>(r);
            if (y < 0 || y >= area.height) continue;
            // Pitch is signed, so the row offset is computed as a long.
            const unsigned char* src = bitmap.buffer + static_cast<long>(r) * bitmap.pitch;
            unsigned char* dst = coverage.ptr<unsigned char>(y);
            for (unsigned c = 0; c < bitmap.width; ++c) {
                const int x = originX + static_cast<int>(c);
                if (x < 0 || x >= area.width) continue;
                // The maximum is taken so that overlapping glyphs neither erase each other nor
                // overflow past 255.
                dst[x] = std::max(dst[x], src[c]);
            }
        }
    }
    return coverage;
}

}  // namespace velmora
