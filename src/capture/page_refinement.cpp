#include "capture/page_refinement.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "capture/rotated_rect_convention.h"

namespace velmora::page_refinement {

namespace {

// A colour step (sum over the channels) below this is the desk's own grain
// or the light's gradient, not the edge of a page.
constexpr int kEdgeStep = 45;
// How far either side of an edge the two colours are compared, in pixels
// of the working copy.
constexpr float kStepReach = 3.0f;
// Rules' rectangles with edges along this share of their sides are kept.
constexpr double kPlausibleSupport = 0.75;
// A refined page must have this much support and beat the rules by this.
constexpr double kMinRefinedSupport = 0.6;
constexpr double kBetterBy = 0.1;
// Paper is light: between the paper and the desk the median brightness of
// the lighter class must be at least this far above the darker one.
constexpr double kMinPaperContrast = 50.0;
// Page shape limits: short side over long side (a ruler is a tenth, a long
// receipt a third), the smallest share of the frame (a business card is
// about 2.5%, a coin a fraction of 1%), the most colour a page may have
// (channel spread of a sticky note is over 100, of white or tinted paper
// and ID cards under 50).
constexpr double kMinAspect = 0.2;
constexpr double kMinShare = 0.015;
constexpr double kMaxChroma = 70.0;
// A page is paper inside: at least this share of it is paper-coloured
// (text, photos and codes take the rest).
constexpr double kMinPaperShare = 0.8;
// A rectangle with colour steps along less than this share of its sides
// outlines nothing; when nothing better is found, there is no page.
constexpr double kMinRulesSupport = 0.5;
// Straight runs of the paper's outline tried in fours: 10 give 210
// candidates.
constexpr size_t kMaxRuns = 10;
// A page on another sheet: the two papers' greys differ by at least this,
// the page is between these shares of the patch they make together, and
// its inside is lighter than its surroundings by this step (summed over
// the channels) along this share of its sides.
constexpr double kMinSheetContrast = 12.0;
constexpr double kMinSheetShare = 0.3;
constexpr double kMaxSheetShare = 0.92;
constexpr int kSheetStep = 15;
constexpr double kMinSheetSupport = 0.85;
// Thin light strips joining the page to the sheet under it are cut off.
constexpr int kSheetOpen = 9;
// A rules rectangle kept without edge support must be at least this much
// paper inside.
constexpr double kMinKeptPaperShare = 0.5;

// Lightness of the least bright channel: high on white and tinted paper,
// low on wood, dark plastic and saturated colours.
cv::Mat Paperness(const cv::Mat& colour) {
    if (colour.channels() == 1) return colour;
    std::vector<cv::Mat> planes;
    cv::split(colour, planes);
    cv::Mat least = cv::min(planes[0], planes[1]);
    return cv::min(least, planes[2]);
}

// Clockwise on screen from the corner nearest the top-left.
Corners Ordered(const std::vector<cv::Point2f>& points) {
    cv::Point2f centre(0, 0);
    for (const cv::Point2f& p : points) centre += p;
    centre *= 1.0f / static_cast<float>(points.size());
    std::vector<cv::Point2f> sorted = points;
    std::sort(sorted.begin(), sorted.end(), [&](const cv::Point2f& a, const cv::Point2f& b) {
        return std::atan2(a.y - centre.y, a.x - centre.x) <
               std::atan2(b.y - centre.y, b.x - centre.x);
    });
    size_t first = 0;
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i].x + sorted[i].y < sorted[first].x + sorted[first].y) first = i;
    }
    Corners out;
    for (size_t i = 0; i < 4; ++i) out[i] = sorted[(first + i) % sorted.size()];
    return out;
}

Corners RectCorners(const cv::RotatedRect& rect) {
    cv::Point2f p[4];
    rect.points(p);
    return Ordered({p, p + 4});
}

bool OnBorder(cv::Point a, cv::Point b, cv::Size size) {
    // The simplified outline may put a corner a few pixels off the edge.
    const int near = std::max(3, std::min(size.width, size.height) / 80);
    return (a.x <= near && b.x <= near) || (a.y <= near && b.y <= near) ||
           (a.x >= size.width - 1 - near && b.x >= size.width - 1 - near) ||
           (a.y >= size.height - 1 - near && b.y >= size.height - 1 - near);
}

struct Line {
    cv::Point2f point, direction;  // direction has unit length
};

std::optional<cv::Point2f> Intersect(const Line& a, const Line& b) {
    const float cross = a.direction.x * b.direction.y - a.direction.y * b.direction.x;
    // Sides meeting at less than about 20 degrees are no page corner.
    if (std::fabs(cross) < 0.35f) return std::nullopt;
    const cv::Point2f d = b.point - a.point;
    const float t = (d.x * b.direction.y - d.y * b.direction.x) / cross;
    return a.point + a.direction * t;
}

// The straight line through the outline's points near the segment a-b: the
// simplified polygon's corner points are a pixel or two off, the many
// outline points along the side are not.
Line FitSide(const std::vector<cv::Point>& outline, cv::Point a, cv::Point b) {
    const cv::Point2f pa(a), pb(b);
    const cv::Point2f ab = pb - pa;
    const float length = std::sqrt(ab.dot(ab));
    Line line{pa, ab * (1.0f / std::max(length, 1e-3f))};
    std::vector<cv::Point2f> near;
    for (const cv::Point& p : outline) {
        const cv::Point2f d = cv::Point2f(p) - pa;
        const float along = d.dot(line.direction);
        const float across = std::fabs(d.x * line.direction.y - d.y * line.direction.x);
        if (across <= 2.5f && along >= 0.1f * length && along <= 0.9f * length) near.push_back(p);
    }
    if (near.size() >= 4) {
        cv::Vec4f fitted;
        cv::fitLine(near, fitted, cv::DIST_HUBER, 0, 0.01, 0.01);
        cv::Point2f direction(fitted[0], fitted[1]);
        if (direction.dot(line.direction) < 0) direction = -direction;
        line = {{fitted[2], fitted[3]}, direction};
    }
    return line;
}

// A convex quadrilateral whose corners are no farther beyond the frame than
// half its size: two sides that are not the page's can meet far away.
bool Plausible(const std::vector<cv::Point2f>& corners, cv::Size size) {
    if (!cv::isContourConvex(corners)) return false;
    const cv::Rect2f reach(-0.5f * size.width, -0.5f * size.height, 2.0f * size.width,
                           2.0f * size.height);
    return std::all_of(corners.begin(), corners.end(),
                       [&](const cv::Point2f& c) { return reach.contains(c); });
}

// Not a thin strip (a pen, a ruler) and not a speck (a coin).
bool IsPageSized(cv::Size size, const Corners& corners) {
    const double a = cv::norm(corners[1] - corners[0]), b = cv::norm(corners[2] - corners[1]);
    const double c = cv::norm(corners[3] - corners[2]), d = cv::norm(corners[0] - corners[3]);
    const double across = (a + c) / 2, down = (b + d) / 2;
    if (std::min(across, down) < kMinAspect * std::max(across, down)) return false;
    const std::vector<cv::Point2f> box = {
        {0, 0},
        {static_cast<float>(size.width), 0},
        {static_cast<float>(size.width), static_cast<float>(size.height)},
        {0, static_cast<float>(size.height)}};
    std::vector<cv::Point2f> hull, visible;
    cv::convexHull(std::vector<cv::Point2f>(corners.begin(), corners.end()), hull);
    const double inFrame = cv::intersectConvexConvex(hull, box, visible, true);
    return inFrame >= kMinShare * size.width * size.height;
}

// The share of the quadrilateral's part inside the image that the paper
// mask covers.
double PaperShare(const cv::Mat& paper, const Corners& corners) {
    std::vector<cv::Point> polygon;
    for (const cv::Point2f& p : corners) polygon.emplace_back(cvRound(p.x), cvRound(p.y));
    cv::Mat inside = cv::Mat::zeros(paper.size(), CV_8UC1);
    cv::fillConvexPoly(inside, polygon, cv::Scalar(255));
    const int area = cv::countNonZero(inside);
    if (area == 0) return 0.0;
    return static_cast<double>(cv::countNonZero(inside & paper)) / area;
}

// The smallest rectangle around `points` turned like the longest of the
// page's own sides: where fewer than four sides are seen (the page runs off
// the frame on two sides) the frame's edges close the outline, and a
// rectangle turned to them would cut the page.
Corners AlignedBox(const std::vector<cv::Point>& points, cv::Point2f direction) {
    const cv::Point2f u = direction, v(-direction.y, direction.x);
    float minU = 1e9f, maxU = -1e9f, minV = 1e9f, maxV = -1e9f;
    for (const cv::Point& p : points) {
        const float pu = cv::Point2f(p).dot(u), pv = cv::Point2f(p).dot(v);
        minU = std::min(minU, pu);
        maxU = std::max(maxU, pu);
        minV = std::min(minV, pv);
        maxV = std::max(maxV, pv);
    }
    return Ordered(
        {u * minU + v * minV, u * maxU + v * minV, u * maxU + v * maxV, u * minU + v * maxV});
}

// The hull's own quadrilateral: its four longest sides that are the
// page's (not the frame's edges) met at their intersections, or, where
// fewer are seen, the box turned like the longest.
std::optional<Corners> HullQuad(cv::Size size, const std::vector<cv::Point>& outline,
                                const std::vector<cv::Point>& hull) {
    std::vector<cv::Point> polygon;
    cv::approxPolyDP(hull, polygon, 0.012 * cv::arcLength(hull, true), true);
    if (polygon.size() < 3) return std::nullopt;
    struct Side {
        size_t index;
        double length;
    };
    std::vector<Side> sides;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const cv::Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        if (OnBorder(a, b, size)) continue;
        sides.push_back({i, cv::norm(b - a)});
    }
    if (sides.empty()) return std::nullopt;
    std::sort(sides.begin(), sides.end(),
              [](const Side& a, const Side& b) { return a.length > b.length; });
    const Line longest = FitSide(outline, polygon[sides.front().index],
                                 polygon[(sides.front().index + 1) % polygon.size()]);
    if (sides.size() >= 4) {
        sides.resize(4);
        std::sort(sides.begin(), sides.end(),
                  [](const Side& a, const Side& b) { return a.index < b.index; });
        std::vector<Line> lines;
        for (const Side& s : sides) {
            lines.push_back(
                FitSide(outline, polygon[s.index], polygon[(s.index + 1) % polygon.size()]));
        }
        std::vector<cv::Point2f> corners;
        for (size_t i = 0; i < 4; ++i) {
            const std::optional<cv::Point2f> c = Intersect(lines[i], lines[(i + 1) % 4]);
            if (!c) break;
            corners.push_back(*c);
        }
        if (corners.size() == 4 && Plausible(corners, size)) {
            const double area = cv::contourArea(corners), hullArea = cv::contourArea(hull);
            if (area >= 0.9 * hullArea && area <= 2.0 * hullArea) return Ordered(corners);
        }
    }
    return AlignedBox(hull, longest.direction);
}

DocumentDetection FromCorners(const Corners& corners) {
    DocumentDetection d;
    d.found = true;
    d.refined = true;
    d.corners.assign(corners.begin(), corners.end());
    d.rect = LegacyMinAreaRect(d.corners);
    for (const cv::Point2f& c : corners) {
        d.outline.emplace_back(static_cast<int>(c.x), static_cast<int>(c.y));
    }
    return d;
}

// A page lying on another sheet of paper: within the paper patch, the
// lighter of two clearly different greys, when it forms one large part of
// it. nullopt when the patch is of one paper.
std::optional<std::vector<cv::Point>> LighterSheet(const cv::Mat& paper, const cv::Mat& paperMask,
                                                   const std::vector<cv::Point>& outline,
                                                   cv::Mat& lighter) {
    // Only the paper-coloured pixels of the patch: print, photos and codes
    // on the page would otherwise make the darker class.
    cv::Mat patch = cv::Mat::zeros(paper.size(), CV_8UC1);
    cv::drawContours(patch, std::vector<std::vector<cv::Point>>{outline}, 0, cv::Scalar(255),
                     cv::FILLED);
    patch &= paperMask;
    std::vector<uchar> values;
    values.reserve(static_cast<size_t>(cv::countNonZero(patch)));
    for (int y = 0; y < paper.rows; ++y) {
        const uchar* p = paper.ptr<uchar>(y);
        const uchar* m = patch.ptr<uchar>(y);
        for (int x = 0; x < paper.cols; ++x) {
            if (m[x]) values.push_back(p[x]);
        }
    }
    if (values.size() < 100) return std::nullopt;
    cv::Mat split;
    const double t = cv::threshold(cv::Mat(values).reshape(1, 1), split, 0, 255,
                                   cv::THRESH_BINARY | cv::THRESH_OTSU);
    lighter = (paper > t) & patch;
    const cv::Mat darker = (paper <= t) & patch;
    if (cv::mean(paper, lighter)[0] - cv::mean(paper, darker)[0] < kMinSheetContrast) {
        return std::nullopt;
    }
    // Text and lines on the page fall into the darker class: closed over.
    cv::morphologyEx(lighter, lighter, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7)));
    cv::morphologyEx(lighter, lighter, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kSheetOpen, kSheetOpen)));
    std::vector<std::vector<cv::Point>> parts;
    cv::findContours(lighter, parts, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    const double patchArea = static_cast<double>(values.size());
    for (const std::vector<cv::Point>& part : parts) {
        const double area = cv::contourArea(part);
        if (area >= kMinSheetShare * patchArea && area <= kMaxSheetShare * patchArea) return part;
    }
    return std::nullopt;
}

// The share of the quadrilateral's in-frame side length along which the
// inside is lighter than the outside by at least `step` (summed over the
// channels): a page on a darker sheet shows a small but steady step.
// Walks the four sides of the quadrilateral and, at points every two pixels,
// hands `supports` the pixel a few pixels inside and the one as far outside.
// The share of those pairs that support a side, or nullopt where less than a
// side's worth of pairs lie in the frame, which says nothing.
template <typename Supports>
std::optional<double> ShareOfSupportedSides(const cv::Mat& image, const Corners& corners,
                                            const Supports& supports) {
    const cv::Point2f centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
    const float maxX = static_cast<float>(image.cols - 1),
                maxY = static_cast<float>(image.rows - 1);
    auto inFrame = [&](cv::Point2f p) {
        return p.x >= 0 && p.y >= 0 && p.x <= maxX && p.y <= maxY;
    };
    int sampled = 0, supported = 0;
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f a = corners[i], b = corners[(i + 1) % 4];
        const cv::Point2f ab = b - a;
        const float length = std::sqrt(ab.dot(ab));
        if (length < 1.0f) continue;
        cv::Point2f normal(-ab.y / length, ab.x / length);
        // Outward: away from the centre.
        if (normal.dot((a + b) * 0.5f - centre) < 0) normal = -normal;
        const int samples = std::max(4, static_cast<int>(length / 2));
        for (int k = 1; k < samples; ++k) {
            const cv::Point2f p = a + ab * (static_cast<float>(k) / samples);
            const cv::Point2f in = p - normal * kStepReach, out = p + normal * kStepReach;
            if (!inFrame(in) || !inFrame(out)) continue;
            ++sampled;
            if (supports(cv::Point(cvRound(in.x), cvRound(in.y)),
                         cv::Point(cvRound(out.x), cvRound(out.y))))
                ++supported;
        }
    }
    if (sampled < std::min(image.cols, image.rows) / 4) return std::nullopt;
    return static_cast<double>(supported) / sampled;
}

std::optional<double> LighterInsideSupport(const cv::Mat& image, const Corners& corners, int step) {
    if (image.empty() || image.channels() != 3) return std::nullopt;
    return ShareOfSupportedSides(image, corners, [&](cv::Point in, cv::Point out) {
        const cv::Vec3b& pi = image.at<cv::Vec3b>(in);
        const cv::Vec3b& po = image.at<cv::Vec3b>(out);
        return pi[0] + pi[1] + pi[2] - po[0] - po[1] - po[2] >= step;
    });
}

// Whether at least half of the quadrilateral is the light, low-coloured
// part of the image: a rectangle the rules drew around a ruler and a note
// is mostly desk.
bool MostlyPaper(const cv::Mat& image, const Corners& corners) {
    const cv::Mat paper = Paperness(image);
    cv::Mat mask;
    cv::threshold(paper, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    return PaperShare(mask, corners) >= kMinKeptPaperShare;
}

}  // namespace

std::optional<double> SideSupport(const cv::Mat& image, const Corners& corners) {
    if (image.empty()) return std::nullopt;
    const int channels = image.channels();
    return ShareOfSupportedSides(image, corners, [&](cv::Point in, cv::Point out) {
        int sum = 0;
        if (channels == 1) {
            sum = std::abs(image.at<uchar>(in) - image.at<uchar>(out)) * 3;
        } else {
            const cv::Vec3b& pa = image.at<cv::Vec3b>(in);
            const cv::Vec3b& pb = image.at<cv::Vec3b>(out);
            for (int c = 0; c < 3; ++c) sum += std::abs(pa[c] - pb[c]);
        }
        return sum >= kEdgeStep;
    });
}

std::optional<Corners> FitPaperQuad(const cv::Mat& image) {
    if (image.empty()) return std::nullopt;
    const cv::Mat paper = Paperness(image);
    cv::Mat mask;
    const double t = cv::threshold(paper, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    // A bare desk also splits in two; only paper stands well apart from it.
    const double light = cv::mean(paper, mask)[0], dark = cv::mean(paper, ~mask)[0];
    if (!(light - dark >= kMinPaperContrast) || t <= 0) return std::nullopt;
    cv::morphologyEx(mask, mask, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));

    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    size_t best = contours.size();
    double bestArea = 0;
    for (size_t i = 0; i < contours.size(); ++i) {
        const double area = cv::contourArea(contours[i]);
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    if (best == contours.size() || bestArea < kMinShare * image.cols * image.rows) {
        return std::nullopt;
    }
    const std::vector<cv::Point>& outline = contours[best];
    std::vector<cv::Point> hull;
    cv::convexHull(outline, hull);
    const double hullArea = cv::contourArea(hull);
    if (hullArea <= 0) return std::nullopt;

    // A page lying on another sheet: the lighter sheet's own outline, when
    // its sides show the page lighter than what lies around it all round.
    if (image.channels() == 3) {
        cv::Mat lighter;
        if (const std::optional<std::vector<cv::Point>> sheet =
                LighterSheet(paper, mask, outline, lighter)) {
            std::vector<cv::Point> sheetHull;
            cv::convexHull(*sheet, sheetHull);
            const std::optional<Corners> quad = HullQuad(image.size(), *sheet, sheetHull);
            if (quad && IsPageSized(image.size(), *quad)) {
                const std::optional<double> support =
                    LighterInsideSupport(image, *quad, kSheetStep);
                if (support && *support >= kMinSheetSupport &&
                    PaperShare(lighter, *quad) >= kMinPaperShare) {
                    return quad;
                }
            }
        }
    }

    std::vector<Corners> candidates;
    if (const std::optional<Corners> whole = HullQuad(image.size(), outline, hull)) {
        candidates.push_back(*whole);
    }
    // Another light thing against the page (a sheet under it, a ruler)
    // makes the patch larger than the page, but the page's own sides still
    // run straight along parts of the patch's outline: every four of its
    // longest straight runs make a candidate.
    std::vector<cv::Point> polygon;
    cv::approxPolyDP(outline, polygon, 0.01 * cv::arcLength(outline, true), true);
    struct Run {
        Line line;
        cv::Point2f middle;
        double length;
    };
    std::vector<Run> runs;
    const double shortest = 0.08 * std::min(image.cols, image.rows);
    for (size_t i = 0; i < polygon.size(); ++i) {
        const cv::Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double length = cv::norm(b - a);
        if (length < shortest || OnBorder(a, b, image.size())) continue;
        runs.push_back({FitSide(outline, a, b), (cv::Point2f(a) + cv::Point2f(b)) * 0.5f, length});
    }
    // A page lying on another sheet has sides inside the patch: straight
    // edges found there join the runs.
    {
        cv::Mat grey, edges, near;
        if (image.channels() == 3) {
            cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
        } else {
            grey = image;
        }
        cv::Canny(grey, edges, 20, 50);
        cv::dilate(mask, near, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7)));
        edges &= near;
        std::vector<cv::Vec4i> segments;
        cv::HoughLinesP(edges, segments, 1, CV_PI / 360, 40, 2 * shortest, 4);
        for (const cv::Vec4i& g : segments) {
            const cv::Point a(g[0], g[1]), b(g[2], g[3]);
            if (OnBorder(a, b, image.size())) continue;
            const double length = cv::norm(b - a);
            const cv::Point2f direction =
                (cv::Point2f(b) - cv::Point2f(a)) * (1.0f / static_cast<float>(length));
            const cv::Point2f middle = (cv::Point2f(a) + cv::Point2f(b)) * 0.5f;
            // The same edge as a run already taken is no new candidate.
            bool known = false;
            for (const Run& r : runs) {
                const cv::Point2f d = middle - r.line.point;
                const float across = std::fabs(d.x * r.line.direction.y - d.y * r.line.direction.x);
                const float parallel = std::fabs(direction.dot(r.line.direction));
                if (across < 4.0f && parallel > 0.995f) {
                    known = true;
                    break;
                }
            }
            if (!known) runs.push_back({Line{cv::Point2f(a), direction}, middle, length});
        }
    }
    std::sort(runs.begin(), runs.end(),
              [](const Run& a, const Run& b) { return a.length > b.length; });
    if (runs.size() > kMaxRuns) runs.resize(kMaxRuns);
    const size_t n = runs.size();
    for (size_t a = 0; a < n; ++a) {
        for (size_t b = a + 1; b < n; ++b) {
            for (size_t c = b + 1; c < n; ++c) {
                for (size_t d = c + 1; d < n; ++d) {
                    std::array<const Run*, 4> four = {&runs[a], &runs[b], &runs[c], &runs[d]};
                    cv::Point2f centre(0, 0);
                    for (const Run* r : four) centre += r->middle * 0.25f;
                    std::sort(four.begin(), four.end(), [&](const Run* p, const Run* q) {
                        return std::atan2(p->middle.y - centre.y, p->middle.x - centre.x) <
                               std::atan2(q->middle.y - centre.y, q->middle.x - centre.x);
                    });
                    std::vector<cv::Point2f> corners;
                    for (size_t i = 0; i < 4; ++i) {
                        const std::optional<cv::Point2f> p =
                            Intersect(four[i]->line, four[(i + 1) % 4]->line);
                        if (!p) break;
                        corners.push_back(*p);
                    }
                    if (corners.size() == 4 && Plausible(corners, image.size())) {
                        candidates.push_back(Ordered(corners));
                    }
                }
            }
        }
    }

    // The best supported candidate, larger ones first among the equally
    // well supported: a quarter of the patch must be twice as well
    // supported as the whole to win.
    std::optional<Corners> chosen;
    double chosenScore = 0;
    for (const Corners& c : candidates) {
        if (!IsPageSized(image.size(), c)) continue;
        const std::optional<double> support = SideSupport(image, c);
        if (!support) continue;
        const double area = cv::contourArea(std::vector<cv::Point2f>(c.begin(), c.end()));
        const double score = *support * std::sqrt(std::min(1.0, area / hullArea));
        // Only a candidate that would win is checked for being paper
        // inside: the space between two rulers has edges all round too.
        if (score > chosenScore && PaperShare(mask, c) >= kMinPaperShare) {
            chosenScore = score;
            chosen = c;
        }
    }
    return chosen;
}

bool IsPageShape(const cv::Mat& image, const Corners& corners) {
    if (!IsPageSized(image.size(), corners)) return false;
    if (image.channels() != 3) return true;
    // The mean spread of the channels over the page: grey and tinted paper
    // stay low, coloured notes and folders do not.
    const std::vector<cv::Point2f> box = {
        {0, 0},
        {static_cast<float>(image.cols), 0},
        {static_cast<float>(image.cols), static_cast<float>(image.rows)},
        {0, static_cast<float>(image.rows)}};
    std::vector<cv::Point2f> hull, visible;
    cv::convexHull(std::vector<cv::Point2f>(corners.begin(), corners.end()), hull);
    cv::intersectConvexConvex(hull, box, visible, true);
    std::vector<cv::Point> polygon;
    for (const cv::Point2f& p : visible) polygon.emplace_back(cvRound(p.x), cvRound(p.y));
    if (polygon.size() < 3) return false;
    const cv::Rect area = cv::boundingRect(polygon) & cv::Rect(0, 0, image.cols, image.rows);
    if (area.empty()) return false;
    cv::Mat mask = cv::Mat::zeros(area.size(), CV_8UC1);
    for (cv::Point& p : polygon) p -= area.tl();
    cv::fillConvexPoly(mask, polygon, cv::Scalar(255));
    std::vector<cv::Mat> planes;
    cv::split(image(area), planes);
    const cv::Mat hi = cv::max(cv::max(planes[0], planes[1]), planes[2]);
    const cv::Mat lo = cv::min(cv::min(planes[0], planes[1]), planes[2]);
    return cv::mean(hi - lo, mask)[0] <= kMaxChroma;
}

DocumentDetection Refine(const cv::Mat& reduced, cv::Size frameSize,
                         const DocumentDetection& rules) {
    if (reduced.empty() || reduced.depth() != CV_8U || frameSize.width <= 0 ||
        frameSize.height <= 0) {
        return rules;
    }
    try {
        const cv::Point2f toReduced(static_cast<float>(reduced.cols) / frameSize.width,
                                    static_cast<float>(reduced.rows) / frameSize.height);
        auto down = [&](const Corners& c) {
            Corners out;
            for (size_t i = 0; i < 4; ++i) out[i] = {c[i].x * toReduced.x, c[i].y * toReduced.y};
            return out;
        };
        auto up = [&](const Corners& c) {
            Corners out;
            for (size_t i = 0; i < 4; ++i) out[i] = {c[i].x / toReduced.x, c[i].y / toReduced.y};
            return out;
        };
        const cv::Rect2f inFrame(-2.0f, -2.0f, frameSize.width + 4.0f, frameSize.height + 4.0f);

        std::optional<double> rulesSupport;
        Corners rulesCorners{};
        if (rules.found) {
            rulesCorners = down(RectCorners(rules.rect));
            const Corners full = RectCorners(rules.rect);
            const bool rulesInFrame = std::all_of(
                full.begin(), full.end(), [&](cv::Point2f p) { return inFrame.contains(p); });
            rulesSupport = SideSupport(reduced, rulesCorners);
            // Edges along nearly all of it and inside the frame: the rules saw
            // the page, and their rectangle stays exactly as it was.
            if (rulesInFrame && rulesSupport && *rulesSupport >= kPlausibleSupport &&
                IsPageShape(reduced, rulesCorners)) {
                return rules;
            }
        }

        const std::optional<Corners> fitted = FitPaperQuad(reduced);
        if (fitted && IsPageShape(reduced, *fitted)) {
            const std::optional<double> support = SideSupport(reduced, *fitted);
            const double beat = rulesSupport.value_or(0.0) + kBetterBy;
            if (support && *support >= kMinRefinedSupport && *support >= beat) {
                return FromCorners(up(*fitted));
            }
        }
        // No better page: the rules' answer, unless it cannot be a page or
        // is mostly desk.
        if (rules.found && (!IsPageShape(reduced, rulesCorners) ||
                            (rulesSupport && *rulesSupport < kMinRulesSupport) ||
                            !MostlyPaper(reduced, rulesCorners))) {
            return DocumentDetection{};
        }
        return rules;
    } catch (const cv::Exception&) {
        return rules;
    }
}

}  // namespace velmora::page_refinement
