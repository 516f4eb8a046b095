/*
 * Builds synthetic camera frames that show a desk with or without a page, and records the true
 * page outline for each. MakeEvaluationScene seeds one cv::RNG from the category's position and
 * the index. It then draws the desk, places a page quad by category, draws clutter, pastes the
 * page and applies lighting. Every helper takes its random values from that same generator, so the
 * order of calls decides every later value, and reordering them changes all scenes. The object
 * drawers each throw a SoftShadow first and paint over its core. IoUInFrame scores a found outline
 * against the true one, counting only what lies inside the frame.
 */
#include "evaluation_scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

namespace velmora::scenes {

namespace {

constexpr float kPi = 3.14159265358979f;
// Frame size as defined by the header constants. All placements and checks below measure against
// it.
const cv::Size kFrame(kEvaluationFrameWidth, kEvaluationFrameHeight);
// An A4 page as the camera sees it in these scenes (about 5.2 px per mm).
const cv::Size kA4(1100, 1556);

// Rounds to the nearest pixel, because the fill and polyline calls take integer points.
std::vector<cv::Point> ToInt(const std::vector<cv::Point2f>& points) {
    std::vector<cv::Point> out;
    for (const cv::Point2f& p : points) out.emplace_back(cvRound(p.x), cvRound(p.y));
    return out;
}

// Corners of a w x h rectangle around `center`, turned by `angleDeg`.
std::vector<cv::Point2f> TurnedRect(cv::Point2f center, cv::Size2f size, float angleDeg) {
    // PlaceQuad is called without its fourth argument, unlike the page placers below.
    const Quad q = PlaceQuad(center, size, angleDeg);
    return {q.begin(), q.end()};
}

// Darkens the scene under a soft, offset copy of `polygon`: the shadow an
// object lying on the desk throws. Works on the polygon's box only.
void SoftShadow(cv::Mat& scene, const std::vector<cv::Point2f>& polygon, cv::Point2f offset,
                double sigma, float strength) {
    // Three sigma plus two pixels leaves room for the blurred tail. For example, sigma 6 gives a
    // pad of 20.
    const int pad = static_cast<int>(sigma * 3) + 2;
    std::vector<cv::Point2f> moved;
    for (const cv::Point2f& p : polygon) moved.push_back(p + offset);
    const cv::Rect box =
        (cv::boundingRect(moved) + cv::Size(2 * pad, 2 * pad) - cv::Point(pad, pad)) &
        cv::Rect(0, 0, scene.cols, scene.rows);
    if (box.empty()) return;
    cv::Mat mask = cv::Mat::zeros(box.size(), CV_32FC1);
    std::vector<cv::Point> local;
    for (const cv::Point2f& p : moved)
        local.emplace_back(cvRound(p.x) - box.x, cvRound(p.y) - box.y);
    // The mask is 1 inside the polygon. After the blur it falls off smoothly across the edge.
    cv::fillConvexPoly(mask, local, cv::Scalar(1.0), cv::LINE_AA);
    cv::GaussianBlur(mask, mask, {0, 0}, sigma);
    cv::Mat roi = scene(box);
    for (int y = 0; y < roi.rows; ++y) {
        const float* m = mask.ptr<float>(y);
        cv::Vec3b* d = roi.ptr<cv::Vec3b>(y);
        for (int x = 0; x < roi.cols; ++x) {
            // Each pixel keeps 1 − strength × mask of its value. For example, at strength 0.45 the
            // full-mask core keeps 55%.
            const float f = 1.0f - strength * m[x];
            for (int c = 0; c < 3; ++c) d[x][c] = cv::saturate_cast<uchar>(d[x][c] * f);
        }
    }
}

void FillPolygon(cv::Mat& scene, const std::vector<cv::Point2f>& polygon,
                 const cv::Scalar& colour) {
    cv::fillConvexPoly(scene, ToInt(polygon), colour, cv::LINE_AA);
}

// True only when all four corners lie at least margin pixels inside the frame's pixel range.
bool InsideFrame(const Quad& q, float margin) {
    for (const cv::Point2f& p : q) {
        if (p.x < margin || p.y < margin || p.x > kFrame.width - 1 - margin ||
            p.y > kFrame.height - 1 - margin)
            return false;
    }
    return true;
}

// Counts corners outside 0..width−1 by 0..height−1.
int CornersOutside(const Quad& q) {
    int n = 0;
    for (const cv::Point2f& p : q) {
        if (p.x < 0 || p.y < 0 || p.x > kFrame.width - 1 || p.y > kFrame.height - 1) ++n;
    }
    return n;
}

cv::Mat Desk(cv::RNG& rng, uint32_t seed) {
    // One draw in three (the value 0 of 0..2) gives the dark desk.
    return rng.uniform(0, 3) == 0 ? MakeDarkDesk(kFrame, seed) : MakeDesk(kFrame, seed);
}

// A page of text, a delivery note with codes, or a page of a greyer stock.
cv::Mat Page(cv::RNG& rng, cv::Size size, uint32_t seed) {
    // One page in four is the barcode kind.
    const PageKind kind = rng.uniform(0, 4) == 0 ? PageKind::BarcodePage : PageKind::TextPage;
    cv::Mat page = MakeDocument(kind, size, seed);
    // One page in three is dimmed to 86–96% brightness, which gives a greyer stock.
    if (rng.uniform(0, 3) == 0) page.convertTo(page, -1, rng.uniform(0.86, 0.96), 0);
    return page;
}

void Light(cv::Mat& scene, cv::RNG& rng) {
    // The light's centre falls in the middle 60% of the frame on each axis.
    ApplyLighting(scene,
                  {rng.uniform(0.2f, 0.8f) * kFrame.width, rng.uniform(0.2f, 0.8f) * kFrame.height},
                  rng.uniform(0.2f, 0.5f));
}

// Rejection sampling: it draws scale 0.85–1.05 of kA4, a centre offset and a ±15° turn, and
// repeats until every corner is 20 px inside.
Quad InsidePage(cv::RNG& rng) {
    for (;;) {
        const float f = rng.uniform(0.85f, 1.05f);
        const Quad q = PlaceQuad({kFrame.width / 2.0f + rng.uniform(-250.0f, 250.0f),
                                  kFrame.height / 2.0f + rng.uniform(-60.0f, 60.0f)},
                                 cv::Size2f(kA4.width * f, kA4.height * f),
                                 rng.uniform(-15.0f, 15.0f), rng.uniform(0.0f, 0.03f));
        if (InsideFrame(q, 20)) return q;
    }
}

// One corner of the page cut off: pushed past one edge, or past the
// frame's corner so that the page runs off two edges next to each other.
Quad CornerCutPage(cv::RNG& rng) {
    // Half the time, the page is pushed diagonally past a frame corner.
    if (rng.uniform(0, 2) == 0) {
        for (;;) {
            Quad q = PlaceQuad({kFrame.width / 2.0f, kFrame.height / 2.0f},
                               cv::Size2f(kA4.width * 1.05f, kA4.height * 1.05f),
                               rng.uniform(-25.0f, 25.0f), rng.uniform(0.0f, 0.03f));
            const size_t corner = static_cast<size_t>(rng.uniform(0, 4));
            // Corner index k is sent to the frame corner (0,0), (W,0), (W,H) or (0,H) for k =
            // 0..3. out points away from the frame there. For example, corner 2 with 200 px gives
            // (W+200, H+200).
            const cv::Point2f target(corner == 1 || corner == 2 ? kFrame.width : 0.0f,
                                     corner >= 2 ? kFrame.height : 0.0f);
            const cv::Point2f out(target.x > 0 ? 1.0f : -1.0f, target.y > 0 ? 1.0f : -1.0f);
            const cv::Point2f shift = target + out * rng.uniform(150.0f, 420.0f) - q[corner];
            for (cv::Point2f& p : q) p += shift;
            // A corner beyond the frame's corner takes a neighbour with it.
            if (CornersOutside(q) <= 2) return q;
        }
    }
    // The other half of the time, the page is turned 6–22° either way, so that one corner leads.
    // That corner is then pushed 120–340 px past the frame edge nearest it, either sideways or
    // vertically.
    for (;;) {
        const float sign = rng.uniform(0, 2) ? 1.0f : -1.0f;
        Quad q = PlaceQuad({kFrame.width / 2.0f, kFrame.height / 2.0f},
                           cv::Size2f(kA4.width * 1.05f, kA4.height * 1.05f),
                           sign * rng.uniform(6.0f, 22.0f), rng.uniform(0.0f, 0.03f));
        const int corner = rng.uniform(0, 4);
        const float beyond = rng.uniform(120.0f, 340.0f);
        const bool sideways = rng.uniform(0, 2) == 0;
        cv::Point2f shift(0, 0);
        if (sideways) {
            // Which edge is used follows from the half of the frame that the corner lies in.
            const bool right = q[static_cast<size_t>(corner)].x > kFrame.width / 2.0f;
            shift.x = right ? kFrame.width + beyond - q[static_cast<size_t>(corner)].x
                            : -beyond - q[static_cast<size_t>(corner)].x;
        } else {
            const bool bottom = q[static_cast<size_t>(corner)].y > kFrame.height / 2.0f;
            shift.y = bottom ? kFrame.height + beyond - q[static_cast<size_t>(corner)].y
                             : -beyond - q[static_cast<size_t>(corner)].y;
        }
        for (cv::Point2f& p : q) p += shift;
        // Retries until exactly one corner is outside.
        if (CornersOutside(q) == 1) return q;
    }
}

Quad FrameFillingPage(cv::RNG& rng) {
    // The page is landscape, 2330–2560 px wide with height w/1.414, and turned at most 3°. Unlike
    // the other placers, it is returned without any inside-frame check.
    const float w = rng.uniform(2330.0f, 2560.0f);
    return PlaceQuad({kFrame.width / 2.0f + rng.uniform(-50.0f, 50.0f),
                      kFrame.height / 2.0f + rng.uniform(-40.0f, 40.0f)},
                     cv::Size2f(w, w / 1.414f), rng.uniform(-3.0f, 3.0f), rng.uniform(0.0f, 0.02f));
}

// A photo taken by hand: the page seen from an angle, every corner off its
// place by up to 7% of the page's size.
Quad HandheldPage(cv::RNG& rng) {
    for (;;) {
        const float f = rng.uniform(0.8f, 1.0f);
        const cv::Size2f size(kA4.width * f, kA4.height * f);
        Quad q = PlaceQuad({kFrame.width / 2.0f + rng.uniform(-200.0f, 200.0f),
                            kFrame.height / 2.0f + rng.uniform(-50.0f, 50.0f)},
                           size, rng.uniform(-25.0f, 25.0f));
        // Each corner moves on its own by up to ±7% of the page's width and height, which skews
        // the quad into a perspective-like shape. The result must stay 10 px inside.
        for (cv::Point2f& p : q) {
            p.x += rng.uniform(-0.07f, 0.07f) * size.width;
            p.y += rng.uniform(-0.07f, 0.07f) * size.height;
        }
        if (InsideFrame(q, 10)) return q;
    }
}

void DrawKeyboard(cv::Mat& scene, cv::Point2f center, float angleDeg) {
    const cv::Size2f size(1500, 480);
    const std::vector<cv::Point2f> body = TurnedRect(center, size, angleDeg);
    SoftShadow(scene, body, {8, 12}, 10, 0.4f);
    FillPolygon(scene, body, cv::Scalar(46, 44, 42));
    const float a = angleDeg * kPi / 180.0f;
    // ux and uy are the body's turned axes, so the keys follow the rotation.
    const cv::Point2f ux(std::cos(a), std::sin(a)), uy(-std::sin(a), std::cos(a));
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 17; ++col) {
            // Keys are laid out as 17 columns by 5 rows of 70 px squares on an 82 by 84 px pitch,
            // inset 60 px. The last key centre sits at x = −750 + 60 + 16×82 = 622, so that key
            // ends 93 px inside the 750 px half-width.
            const cv::Point2f at = center + ux * (-size.width / 2 + 60 + col * 82.0f) +
                                   uy * (-size.height / 2 + 60 + row * 84.0f);
            FillPolygon(scene, TurnedRect(at, {70, 70}, angleDeg), cv::Scalar(78, 76, 74));
        }
    }
}

void DrawMug(cv::Mat& scene, cv::Point2f center, float radius, const cv::Scalar& colour) {
    std::vector<cv::Point2f> disc;
    // A 48-sided polygon stands in for the circle, because SoftShadow needs a polygon.
    for (int i = 0; i < 48; ++i) {
        const float t = 2 * kPi * i / 48;
        disc.emplace_back(center.x + radius * std::cos(t), center.y + radius * std::sin(t));
    }
    SoftShadow(scene, disc, {14, 20}, 16, 0.5f);
    cv::circle(scene, center, cvRound(radius * 1.0f), colour, cv::FILLED, cv::LINE_AA);
    // The handle is an ellipse outline on the right of the mug, drawn at 0.8 of the mug colour.
    cv::ellipse(scene, center + cv::Point2f(radius * 1.05f, 0),
                cv::Size(cvRound(radius * 0.45f), cvRound(radius * 0.25f)), 0, 0, 360, colour * 0.8,
                cvRound(radius * 0.12f), cv::LINE_AA);
    // A dark disc at 0.82 of the radius leaves only a rim of the mug colour.
    cv::circle(scene, center, cvRound(radius * 0.82f), cv::Scalar(20, 40, 60), cv::FILLED,
               cv::LINE_AA);
}

void DrawCable(cv::Mat& scene, cv::RNG& rng) {
    std::vector<cv::Point> points;
    // Starts 20 px above the top edge. The starting heading of 0.5–2.6 rad has a positive sine, so
    // the cable first heads down into the frame.
    cv::Point2f p(rng.uniform(0.0f, 1.0f) * kFrame.width, -20.0f);
    float heading = rng.uniform(0.5f, 2.6f);
    // Random walk of 40 steps of 70 px, turning up to ±0.25 rad per step.
    for (int i = 0; i < 40; ++i) {
        points.emplace_back(cvRound(p.x), cvRound(p.y));
        heading += rng.uniform(-0.25f, 0.25f);
        p += cv::Point2f(std::cos(heading), std::sin(heading)) * 70.0f;
    }
    cv::polylines(scene, points, false, cv::Scalar(25, 25, 28), 20, cv::LINE_AA);
    // A thinner, lighter line over the thick dark one gives the cable a highlight.
    cv::polylines(scene, points, false, cv::Scalar(60, 60, 64), 5, cv::LINE_AA);
}

// A broad shadow (a lamp arm, the operator) or a glare from glossy light.
void DrawBroadLight(cv::Mat& scene, cv::RNG& rng, bool glare) {
    // The field is built at 1/8 of the frame size and scaled up after the blur, which keeps the
    // blur cheap. The loop reads the field with the scene's row and column counts, so the scene
    // must be kFrame sized.
    cv::Mat field = cv::Mat::zeros(kFrame.height / 8, kFrame.width / 8, CV_32FC1);
    const cv::Point c(rng.uniform(0, field.cols), rng.uniform(0, field.rows));
    cv::ellipse(field, c, {rng.uniform(40, 110), rng.uniform(25, 70)}, rng.uniform(0, 180), 0, 360,
                cv::Scalar(1.0), cv::FILLED);
    cv::GaussianBlur(field, field, {0, 0}, glare ? 8 : 5);
    cv::resize(field, field, kFrame, 0, 0, cv::INTER_LINEAR);
    const float strength = glare ? rng.uniform(50.0f, 90.0f) : rng.uniform(0.3f, 0.5f);
    for (int y = 0; y < scene.rows; ++y) {
        const float* m = field.ptr<float>(y);
        cv::Vec3b* d = scene.ptr<cv::Vec3b>(y);
        for (int x = 0; x < scene.cols; ++x) {
            for (int ch = 0; ch < 3; ++ch) {
                // Glare adds up to 50–90 levels where the field is 1. A shadow instead multiplies
                // the pixel by 1 − (0.3..0.5) × field.
                const float v =
                    glare ? d[x][ch] + strength * m[x] : d[x][ch] * (1 - strength * m[x]);
                d[x][ch] = cv::saturate_cast<uchar>(v);
            }
        }
    }
}

cv::Point2f RandomPoint(cv::RNG& rng, float margin) {
    // The margin keeps an object's centre far enough from the edges for its size.
    return {rng.uniform(margin, kFrame.width - margin),
            rng.uniform(margin, kFrame.height - margin)};
}

void DrawSmallObjects(cv::Mat& scene, cv::RNG& rng, int count) {
    for (int i = 0; i < count; ++i) {
        // The four kinds are equally likely. Each one's margin grows with its size, from 150 px
        // for a coin to 500 px for a ruler.
        switch (rng.uniform(0, 4)) {
            case 0:
                DrawPen(scene, RandomPoint(rng, 450), rng.uniform(620.0f, 760.0f),
                        rng.uniform(-90.0f, 90.0f), rng.uniform(0, 2) == 0);
                break;
            case 1:
                DrawCoin(scene, RandomPoint(rng, 150), rng.uniform(55.0f, 85.0f));
                break;
            case 2:
                DrawRuler(scene, RandomPoint(rng, 500), rng.uniform(1300.0f, 1600.0f),
                          rng.uniform(-60.0f, 60.0f));
                break;
            default:
                DrawStickyNote(scene, RandomPoint(rng, 300), rng.uniform(330.0f, 400.0f),
                               rng.uniform(-30.0f, 30.0f));
                break;
        }
    }
}

}  // namespace

cv::Mat MakeDarkDesk(cv::Size size, uint32_t seed) {
    cv::Mat desk = MakeDesk(size, seed);
    // Black-stained wood: the same grain, at a third of the light.
    desk.convertTo(desk, -1, 0.38, 4);
    return desk;
}

void DrawPen(cv::Mat& scene, cv::Point2f center, float lengthPx, float angleDeg, bool lightBody) {
    const float width = lengthPx * 0.065f;
    const std::vector<cv::Point2f> body = TurnedRect(center, {lengthPx, width}, angleDeg);
    // The shadow comes first, so the body covers its core and only the offset fringe shows.
    SoftShadow(scene, body, {5, 8}, 6, 0.45f);
    FillPolygon(scene, body, lightBody ? cv::Scalar(222, 224, 226) : cv::Scalar(120, 50, 25));
    const float a = angleDeg * kPi / 180.0f;
    const cv::Point2f along(std::cos(a), std::sin(a));
    // Cap and clip at one end, a metal tip at the other.
    FillPolygon(
        scene,
        TurnedRect(center - along * (lengthPx * 0.35f), {lengthPx * 0.3f, width * 1.08f}, angleDeg),
        cv::Scalar(140, 60, 20));
    const cv::Point2f tipBase = center + along * (lengthPx / 2);
    const cv::Point2f side(-along.y * width / 2, along.x * width / 2);
    // The tip is a triangle from the front end's two corners to a point 1.2 widths beyond it.
    FillPolygon(scene, {tipBase + side, tipBase + along * (width * 1.2f), tipBase - side},
                cv::Scalar(170, 175, 180));
}

void DrawCoin(cv::Mat& scene, cv::Point2f center, float radiusPx) {
    std::vector<cv::Point2f> disc;
    for (int i = 0; i < 32; ++i) {
        const float t = 2 * kPi * i / 32;
        disc.emplace_back(center.x + radiusPx * std::cos(t), center.y + radiusPx * std::sin(t));
    }
    SoftShadow(scene, disc, {4, 6}, 5, 0.4f);
    cv::circle(scene, center, cvRound(radiusPx), cv::Scalar(150, 168, 176), cv::FILLED,
               cv::LINE_AA);
    // The ring at 0.82 of the radius and the disc shifted up-left give a rim and a highlight.
    cv::circle(scene, center, cvRound(radiusPx * 0.82f), cv::Scalar(118, 134, 142), 3, cv::LINE_AA);
    cv::circle(scene, center - cv::Point2f(radiusPx * 0.3f, radiusPx * 0.3f),
               cvRound(radiusPx * 0.25f), cv::Scalar(200, 210, 215), cv::FILLED, cv::LINE_AA);
}

void DrawRuler(cv::Mat& scene, cv::Point2f center, float lengthPx, float angleDeg) {
    const float width = lengthPx * 0.1f;
    const std::vector<cv::Point2f> body = TurnedRect(center, {lengthPx, width}, angleDeg);
    SoftShadow(scene, body, {5, 8}, 6, 0.35f);
    FillPolygon(scene, body, cv::Scalar(205, 214, 216));
    const float a = angleDeg * kPi / 180.0f;
    const cv::Point2f along(std::cos(a), std::sin(a)), across(-std::sin(a), std::cos(a));
    const cv::Point2f edge = center - across * (width / 2);
    // Ticks are spaced length/60 apart, starting 20 px in from each end. They are drawn from one
    // long edge inward.
    for (float t = -lengthPx / 2 + 20; t < lengthPx / 2 - 20; t += lengthPx / 60) {
        const cv::Point2f from = edge + along * t;
        // Every fifth tick by index along the length is 40% of the width instead of 20%. For
        // example, for length 1500, t = −730 gives index 0 and a long tick.
        const float tick = (static_cast<int>((t + lengthPx / 2) / (lengthPx / 60)) % 5 == 0)
                               ? width * 0.4f
                               : width * 0.2f;
        cv::line(scene, from, from + across * tick, cv::Scalar(40, 40, 40), 3, cv::LINE_AA);
    }
}

void DrawStickyNote(cv::Mat& scene, cv::Point2f center, float sidePx, float angleDeg) {
    const std::vector<cv::Point2f> note = TurnedRect(center, {sidePx, sidePx}, angleDeg);
    SoftShadow(scene, note, {4, 6}, 5, 0.35f);
    FillPolygon(scene, note, cv::Scalar(95, 226, 250));
}

EvaluationScene MakeEvaluationScene(const std::string& category, int index) {
    EvaluationScene s;
    const auto& all = EvaluationCategories();
    // An unknown category returns the scene as default-constructed, with no image drawn.
    const auto found = std::find(all.begin(), all.end(), category);
    if (found == all.end()) return s;
    // The seed is 1000 × (1-based category position) + index. For example, the second category at
    // index 3 gives 2003, so reordering EvaluationCategories changes every scene.
    const uint32_t seed = static_cast<uint32_t>(1000 * (found - all.begin() + 1) + index);
    char number[16];
    std::snprintf(number, sizeof number, "_%02d", index);
    s.name = category + number;
    s.category = category;
    cv::RNG rng(seed);
    // The desk is drawn, and its one RNG draw taken, even when index 0 of "bare" replaces it
    // below.
    s.image = Desk(rng, seed);

    if (category == "bare") {
        // The first one is the case met in smart shooting: a dark desk and
        // a pen, nothing else.
        if (index == 0) {
            s.image = MakeDarkDesk(kFrame, seed);
            DrawPen(s.image, {1250, 1000}, 700, -20, true);
        } else {
            // uniform(1, 4) excludes 4, so a scene gets 1 to 3 objects.
            DrawSmallObjects(s.image, rng, rng.uniform(1, 4));
        }
        Light(s.image, rng);
        return s;
    }

    s.hasPage = true;
    if (category == "inside") {
        s.page = InsidePage(rng);
    } else if (category == "corner_cut") {
        s.page = CornerCutPage(rng);
    } else if (category == "frame_filling") {
        s.page = FrameFillingPage(rng);
    } else if (category == "handheld") {
        s.page = HandheldPage(rng);
    } else {  // cluttered
        s.page = InsidePage(rng);
        // The midpoint of corners 0 and 2 is the middle of the page's diagonal.
        const cv::Point2f middle = (s.page[0] + s.page[2]) * 0.5f;
        // Half the time, a second sheet is added, dimmed to 0.9 and seeded seed+7. It is pasted
        // before the page, so the page covers it.
        if (rng.uniform(0, 2) == 0) {  // another sheet under the page
            const Quad under = PlaceQuad(
                middle + cv::Point2f(rng.uniform(-420.0f, 420.0f), rng.uniform(-260.0f, 260.0f)),
                cv::Size2f(kA4), rng.uniform(-25.0f, 25.0f));
            cv::Mat sheet = MakeDocument(PageKind::TextPage, kA4, seed + 7);
            sheet.convertTo(sheet, -1, 0.9, 0);
            PasteDocument(s.image, sheet, under);
        }
        const bool top = rng.uniform(0, 2) == 0;
        // The keyboard centre lies near or past the top or bottom edge, so part of it leaves the
        // frame.
        DrawKeyboard(
            s.image,
            {rng.uniform(600.0f, 2000.0f),
             top ? rng.uniform(-120.0f, 60.0f) : kFrame.height + rng.uniform(-60.0f, 120.0f)},
            rng.uniform(-8.0f, 8.0f));
        // The mug goes near the left or right edge.
        DrawMug(s.image,
                {rng.uniform(0, 2) ? rng.uniform(150.0f, 420.0f) : rng.uniform(2170.0f, 2440.0f),
                 rng.uniform(300.0f, 1600.0f)},
                rng.uniform(150.0f, 200.0f),
                cv::Scalar(rng.uniform(20, 200), rng.uniform(20, 200), rng.uniform(20, 200)));
        DrawCable(s.image, rng);
        DrawSmallObjects(s.image, rng, 1);
    }
    // The page is pasted after the desk clutter, so it covers whatever lies under its quad. Only
    // the broad light and the lighting are applied on top of it.
    PasteDocument(s.image, Page(rng, kA4, seed + 1), s.page);
    if (category == "cluttered") DrawBroadLight(s.image, rng, rng.uniform(0, 2) == 0);
    Light(s.image, rng);
    return s;
}

double IoUInFrame(const std::vector<cv::Point2f>& a, const std::vector<cv::Point2f>& b,
                  cv::Size frame) {
    // Both outlines are convex-hulled and clipped to the frame. Parts outside the frame count for
    // nothing, and any outline that becomes degenerate scores 0.
    if (a.size() < 3 || b.size() < 3) return 0.0;
    const std::vector<cv::Point2f> box = {
        {0, 0},
        {static_cast<float>(frame.width), 0},
        {static_cast<float>(frame.width), static_cast<float>(frame.height)},
        {0, static_cast<float>(frame.height)}};
    auto clip = [&](const std::vector<cv::Point2f>& polygon) {
        std::vector<cv::Point2f> hull, inside;
        cv::convexHull(polygon, hull);
        if (hull.size() < 3) return inside;
        cv::intersectConvexConvex(hull, box, inside, true);
        return inside;
    };
    const std::vector<cv::Point2f> ca = clip(a), cb = clip(b);
    if (ca.size() < 3 || cb.size() < 3) return 0.0;
    std::vector<cv::Point2f> both;
    // For example, two 100 px squares offset by 50 px give an intersection of 5000, a union of
    // 15000 and a score of 0.333.
    const double inter = cv::intersectConvexConvex(ca, cb, both, true);
    const double areaA = cv::contourArea(ca), areaB = cv::contourArea(cb);
    // The intersection is clamped at zero before it enters the union and the ratio.
    const double uni = areaA + areaB - std::max(0.0, inter);
    return uni > 0 ? std::max(0.0, inter) / uni : 0.0;
}

}  // namespace velmora::scenes
