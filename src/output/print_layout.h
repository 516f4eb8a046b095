#pragma once

#include "output/system_settings.h"

namespace velmora {

// The sheet of the chosen printer: printable area in device pixels and the
// printer's dots per inch.
struct PrinterPage {
    int width = 0;
    int height = 0;
    int dpiX = 0;
    int dpiY = 0;
};

// Where an image lands on the sheet, in device pixels. x or y may be negative
// when a true-scale image is larger than the sheet (it is cut equally on both
// sides).
struct PrintRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PrintRect&) const = default;
};

// The largest size with the image's proportions that fits the printable area
// (single-precision scale, truncated), centred.
PrintRect FitToPage(int imageWidth, int imageHeight, const PrinterPage& page);

// The image's physical size from its resolution (xDpi, yDpi) on the printer's
// resolution, in integer arithmetic (multiply first, then divide), centred.
// Needs xDpi and yDpi of at least 1.
PrintRect TrueScale(int imageWidth, int imageHeight, const PrinterPage& page, int xDpi, int yDpi);

// The rule of the print module: fit to page when PRINT/TYPE is 1, when the
// portrait camera is the current camera, or when a stored resolution is below
// 1 (true scale would divide by it); true scale otherwise.
PrintRect PrintDestination(const SystemSettings& settings, int imageWidth, int imageHeight,
                           const PrinterPage& page);

// Whether a true-scale print of the image is turned a quarter before it is
// placed: when it is wider than the sheet and lies the other way (a
// landscape page on a portrait sheet, or the reverse), it is turned to the
// sheet's orientation rather than cut at the sheet's sides. False when the
// print fits the page anyway.
bool TurnForTrueScale(const SystemSettings& settings, int imageWidth, int imageHeight,
                      const PrinterPage& page);

}  // namespace velmora
