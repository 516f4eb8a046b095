#include "capture/watermark.h"

#include <algorithm>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "capture/text_rasterizer.h"
#include "output/system_settings.h"

namespace velmora {

namespace {

// Background of the text bitmap; pixels still equal to it are not text.
constexpr uchar kKeyGrey = 168;
// Resolved through fontconfig to a metric-compatible face (Liberation Sans).
constexpr const char* kFontFamily = "Arial";
// Tallest text drawn. A glyph is rasterised whole before clipping, so a
// cell height in the tens of thousands of pixels would ask FreeType for
// gigabytes per glyph; larger sizes are drawn at this one, fitted to the
// page like any other.
constexpr int kMaxTextHeight = 8192;

std::string FormatTime(const std::tm& when) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d-%02d:%02d:%02d", when.tm_year + 1900,
                  when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    return buffer;
}

// The text height to draw at on a page of `pageSize`: the asked size where
// the whole line fits, otherwise as much smaller as makes it fit, since a
// stamp cut off at the page edge ("2/13-22") no longer says anything. The
// extent grows nearly in proportion to the size, so a scaled guess and a
// few corrections settle it. Never below 1.
int FittedSize(const std::string& text, int size, const cv::Size& pageSize) {
    int fitted = std::min({size, kMaxTextHeight, pageSize.height});
    for (int attempt = 0; attempt < 8 && fitted > 1; ++attempt) {
        const cv::Size extent = CTextRasterizer(kFontFamily, fitted).Measure(text);
        if (extent.empty() ||
            (extent.width <= pageSize.width && extent.height <= pageSize.height)) {
            return fitted;
        }
        const double scale = std::min(static_cast<double>(pageSize.width) / extent.width,
                                      static_cast<double>(pageSize.height) / extent.height);
        fitted = std::max(1, std::min(fitted - 1, static_cast<int>(fitted * scale)));
    }
    return std::max(fitted, 1);
}

}  // namespace

std::string BuildWatermarkText(const SystemSettings& settings, const std::tm& when) {
    if (settings.dateMark && settings.customMark)
        return FormatTime(when) + " " + settings.watermarkName;
    if (settings.dateMark) return FormatTime(when);
    if (settings.customMark) return settings.watermarkName;
    return {};
}

std::string BuildWatermarkText(const SystemSettings& settings) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return BuildWatermarkText(settings, local);
}

bool CWatermark::SetWatermark(const std::string& text, int transparency, int position, int size,
                              int32_t colour) {
    m_text.clear();
    if (position < 0 || position > 4 || transparency < 0 || transparency > 100 || size <= 0)
        return false;
    m_text = text;
    m_transparency = transparency;
    m_position = position;
    m_size = size;
    m_colour = colour;
    return true;
}

void CWatermark::DrawWatermark(cv::Mat& page) const {
    if (m_text.empty() || page.empty() || page.depth() != CV_8U) return;
    if (page.channels() != 1 && page.channels() < 3) return;
    try {
        const CTextRasterizer font(kFontFamily, FittedSize(m_text, m_size, page.size()));
        const cv::Size extent = font.Measure(m_text);
        if (extent.empty()) return;
        const int w = extent.width, h = extent.height;
        const int pageW = page.cols, pageH = page.rows;
        int x = 0, y = 0;
        switch (m_position) {
            case 0:
                break;
            case 1:
                x = pageW - w;
                break;
            case 2:
                y = pageH - h;
                break;
            case 3:
                x = pageW - w;
                y = pageH - h;
                break;
            case 4:
                x = (pageW - w) / 2;
                y = (pageH - h) / 2;
                break;
            default:
                return;
        }
        // Only the part of the text bitmap that lands on the page is
        // rasterised and blended.
        const cv::Rect visible = cv::Rect(-x, -y, pageW, pageH) & cv::Rect(0, 0, w, h);
        if (visible.empty()) return;
        const cv::Mat coverage = font.Render(m_text, visible);
        if (coverage.empty()) return;

        // A grey page is stamped through a three-channel copy.
        cv::Mat work;
        if (page.channels() < 2) {
            cv::cvtColor(page, work, cv::COLOR_GRAY2BGR);
        } else {
            work = page;  // shares the pixels: drawing goes straight into the page
        }

        // The text bitmap: the colour laid over key grey by the glyph
        // coverage, so anti-aliased edges are mixtures of the two.
        const float ink[3] = {static_cast<float>((m_colour >> 16) & 0xFF),
                              static_cast<float>((m_colour >> 8) & 0xFF),
                              static_cast<float>(m_colour & 0xFF)};
        const float t = static_cast<float>(m_transparency) / 100.0f;
        const int channels = work.channels();
        for (int r = 0; r < coverage.rows; ++r) {
            const int ty = y + visible.y + r;
            const uchar* a = coverage.ptr<uchar>(r);
            uchar* surface = work.ptr<uchar>(ty);
            for (int c = 0; c < coverage.cols; ++c) {
                const int tx = x + visible.x + c;
                uchar text[3];
                bool key = true;
                for (int ch = 0; ch < 3; ++ch) {
                    text[ch] = static_cast<uchar>(
                        cvRound((kKeyGrey * (255 - a[c]) + ink[ch] * a[c]) / 255.0f));
                    key = key && text[ch] == kKeyGrey;
                }
                if (key) continue;
                uchar* s = surface + static_cast<size_t>(tx) * channels;
                for (int ch = 0; ch < 3; ++ch) {
                    s[ch] = static_cast<uchar>(text[ch] * (1.0f - t) + s[ch] * t);
                }
            }
        }

        if (page.channels() < 2) {
            // The first channel is weighted as red, as the stamping of grey
            // pages always did: opaque red on grey gives 29.
            cv::cvtColor(work, page, cv::COLOR_RGB2GRAY);
        }
    } catch (const cv::Exception&) {
        // A page that cannot be stamped is kept as it is.
    }
}

}  // namespace velmora
