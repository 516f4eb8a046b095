#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include <opencv2/core.hpp>

namespace velmora {

struct SystemSettings;

// The watermark line for a capture taken at `when` (local time): the time as
// "yyyy/mm/dd-hh:mm:ss", the custom text, both separated by a blank, or "".
std::string BuildWatermarkText(const SystemSettings& settings, const std::tm& when);
// The same for the current local time.
std::string BuildWatermarkText(const SystemSettings& settings);

// Watermark parameters of one capture job and the drawing of them.
class CWatermark {
public:
    // Clears the stored text, then stores the five values unless the
    // position lies outside 0..4, the transparency outside 0..100 or the size
    // is not positive (then false).
    bool SetWatermark(const std::string& text, int transparency, int position, int size,
                      int32_t colour);

    // Draws the stored text into the page in place (1 or 3 channels); an
    // empty text leaves the page unchanged. A line too wide or too tall for
    // the page is drawn smaller, just large enough to fit whole.
    void DrawWatermark(cv::Mat& page) const;

    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
    int32_t m_colour = 255;  // 0x00BBGGRR
    int m_position = 4;
    int m_transparency = 50;
    int m_size = 256;
};

}  // namespace velmora
