#pragma once

// Pages of printed Chinese for the tests that read text off a camera
// picture (the orientation worker, the recognition job and its windows).
// Header-only, so GoogleTest and Qt Test programs share it; a program that
// includes it links opencv_freetype (and the scene generator for the desk).

#include <filesystem>
#include <initializer_list>

#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

#include "scene_generator.h"

namespace velmora::test {

// The CJK face the pages are printed in (package fonts-noto-cjk).
inline const char* const kPrintedFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

inline bool HavePrintedFont() { return std::filesystem::exists(kPrintedFont); }

// Prints the UTF-8 lines on `page` in dark grey, one every `step` pixels
// from `origin` (the first line's baseline start), `height` pixels high.
inline void PrintLines(cv::Mat& page, std::initializer_list<const char*> lines, cv::Point origin,
                       int step, int height) {
    auto fonts = cv::freetype::createFreeType2();
    fonts->loadFontData(kPrintedFont, 2);
    for (const char* line : lines) {
        fonts->putText(page, line, origin, height, cv::Scalar(30, 30, 30), -1, cv::LINE_AA, true);
        origin.y += step;
    }
}

// A page of six printed lines on the desk of a 2592 x 1944 frame, turned
// upside down as a camera shows a page laid the wrong way round.
inline cv::Mat UpsideDownTextScene() {
    cv::Mat page(1500, 1160, CV_8UC3, cv::Scalar(236, 238, 240));
    PrintLines(page,
               {"我们的国家和人民", "都在发展经济建设", "社会主义现代化的", "工作学习生活方面",
                "中华人民共和国成", "立以来取得了很大"},
               {80, 200}, 200, 110);
    cv::Mat scene = scenes::MakeDesk({2592, 1944}, 5);
    scenes::PasteDocument(scene, page,
                          scenes::PlaceQuad({1296, 972}, cv::Size2f(page.size()), 3.0f));
    cv::rotate(scene, scene, cv::ROTATE_180);
    return scene;
}

}  // namespace velmora::test
