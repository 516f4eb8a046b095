#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

// Deterministic photographs of desks with documents on them, drawn in code.
// The bundled sample scenes and the capture tests are made from these, so a
// test knows exactly where each page lies.
namespace velmora::scenes {

using Quad = std::array<cv::Point2f, 4>;  // top-left, top-right, bottom-right, bottom-left

// Corners of a w x h document centred at `center`, turned by `angleDeg`
// (clockwise on screen, y pointing down). `keystone` > 0 narrows the top edge
// by that fraction, as a camera tilted towards the bottom of the desk sees it.
Quad PlaceQuad(cv::Point2f center, cv::Size2f size, float angleDeg, float keystone = 0.0f);

// A darker wood-like desk with gentle grain, the same for the same seed.
cv::Mat MakeDesk(cv::Size size, uint32_t seed);

enum class PageKind { TextPage, IdCard, BarcodePage };

// An upright document: a light page with Chinese and Latin text lines, an ID
// card with a photo box and text, or a page with a QR code and an EAN-13.
cv::Mat MakeDocument(PageKind kind, cv::Size size, uint32_t seed);

// Pastes `document` onto `scene` so that its corners land on `quad`, with a
// soft shadow and anti-aliased edges.
void PasteDocument(cv::Mat& scene, const cv::Mat& document, const Quad& quad);

// Uneven light: brighter towards `hotSpot`, darker in the far corners.
void ApplyLighting(cv::Mat& scene, cv::Point2f hotSpot, float strength);

// Barcodes drawn with their real encodings.
bool DrawQrCode(cv::Mat& page, const std::string& text, cv::Rect area);
// `digits` holds 12 digits; the 13th (check digit) is computed. False for
// malformed input.
bool DrawEan13(cv::Mat& page, const std::string& digits, cv::Rect area);
// The 13-digit EAN code for 12 digits (with its check digit).
std::string Ean13WithCheckDigit(const std::string& digits12);

// One named sample scene and where its documents lie.
struct Scene {
    std::string name;
    cv::Mat image;
    std::vector<Quad> documents;
};

// The bundled sample scenes, in a fixed order.
std::vector<Scene> SampleScenes();

}  // namespace velmora::scenes
