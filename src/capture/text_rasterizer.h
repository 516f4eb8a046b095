#pragma once

#include <memory>
#include <string>

#include <opencv2/core.hpp>

namespace velmora {

// Renders one line of UTF-8 text with FreeType, faces found through
// fontconfig. The requested family (e.g. "Arial") resolves to the best
// installed match (Liberation Sans for Arial); a character that face lacks
// is taken from the next face in fontconfig's fallback order that has it, so
// Chinese text comes from a CJK face.
class CTextRasterizer {
public:
    // `pixelHeight` is the cell height of the line (ascent plus descent of
    // the primary face), the way a GDI font height is meant.
    CTextRasterizer(const std::string& family, int pixelHeight);
    ~CTextRasterizer();
    CTextRasterizer(const CTextRasterizer&) = delete;
    CTextRasterizer& operator=(const CTextRasterizer&) = delete;

    // False when no face could be loaded at all.
    bool IsValid() const;

    // Extent of the text: width = sum of advances, height = cell height.
    cv::Size Measure(const std::string& utf8) const;

    // Coverage of the text, 8-bit 1-channel, 0 background .. 255 ink, over
    // its whole extent. Empty for empty text or an invalid rasterizer.
    cv::Mat Render(const std::string& utf8) const;
    // The same, only the part inside `window` (text-extent coordinates,
    // clipped to the extent): memory stays bounded by the window however
    // long or large the text.
    cv::Mat Render(const std::string& utf8, const cv::Rect& window) const;

    struct Impl;  // FreeType and fontconfig state, opaque outside the source

    // File of the primary face (for diagnostics and tests).
    std::string PrimaryFaceFile() const;

private:
    std::unique_ptr<Impl> m_impl;
};

// Decodes UTF-8 into code points; malformed bytes become U+FFFD.
std::u32string DecodeUtf8(const std::string& utf8);

}  // namespace velmora
