#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "scene_generator.h"

// Desk scenes the page detector is judged on: the hard cases a clerk meets
// (pages cut by the frame, pages filling it, busy desks, hand-held photos)
// and bare desks with small things that are not pages. Every scene is drawn
// from its seed alone, so a set written once can be read back instead of
// drawn again.
namespace velmora::scenes {

// Which kind of scene; "bare" scenes hold no page.
inline const std::vector<std::string>& EvaluationCategories() {
    static const std::vector<std::string> categories = {"inside",    "corner_cut", "frame_filling",
                                                        "cluttered", "handheld",   "bare"};
    return categories;
}

struct EvaluationScene {
    std::string name;      // category and number: "corner_cut_03"
    std::string category;  // one of EvaluationCategories()
    cv::Mat image;         // 2592 x 1944 colour frame
    bool hasPage = false;
    Quad page;  // the page's corners, parts of it may lie outside the frame
};

inline constexpr int kEvaluationFrameWidth = 2592;
inline constexpr int kEvaluationFrameHeight = 1944;

// Scene `index` (0-based) of `category`, the same for the same arguments.
// An unknown category gives an empty image.
EvaluationScene MakeEvaluationScene(const std::string& category, int index);

// Bare-desk objects, also used on their own by tests: a pen, a coin, a
// ruler and a sticky note, each drawn onto `scene` around `center`.
void DrawPen(cv::Mat& scene, cv::Point2f center, float lengthPx, float angleDeg, bool lightBody);
void DrawCoin(cv::Mat& scene, cv::Point2f center, float radiusPx);
void DrawRuler(cv::Mat& scene, cv::Point2f center, float lengthPx, float angleDeg);
void DrawStickyNote(cv::Mat& scene, cv::Point2f center, float sidePx, float angleDeg);

// A desk darker than MakeDesk's (black-stained wood, a dark mat).
cv::Mat MakeDarkDesk(cv::Size size, uint32_t seed);

// Intersection over union of two polygons, each first clipped to the frame
// (what a clerk sees is the page inside the picture). Both must be convex;
// 0 when either has no area inside the frame.
double IoUInFrame(const std::vector<cv::Point2f>& a, const std::vector<cv::Point2f>& b,
                  cv::Size frame);

}  // namespace velmora::scenes
