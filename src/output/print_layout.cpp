/*
 * Turns an image's pixel size and the printer's sheet into a destination rectangle in device
 * pixels. FitToPage and TrueScale each size the image and pass it to Centred, which splits the
 * leftover space evenly. PrintDestination and TurnForTrueScale share one settings rule for
 * choosing between the two.
 */
#include "output/print_layout.h"

#include <algorithm>
#include <cstdint>

namespace velmora {

namespace {

PrintRect Centred(int width, int height, const PrinterPage& page) {
    // Integer halving: a 1000-wide sheet and a 999-wide image give x = 0, and an image wider than
    // the sheet gives a negative x.
    return {(page.width - width) / 2, (page.height - height) / 2, width, height};
}

}  // namespace

PrintRect FitToPage(int imageWidth, int imageHeight, const PrinterPage& page) {
    // An empty image becomes a zero-size rectangle at the sheet's centre, with no division by
    // zero.
    if (imageWidth <= 0 || imageHeight <= 0) return Centred(0, 0, page);
    // The smaller ratio wins. A 2000x1000 image on a 4000x6000 sheet gives min(2, 6) = 2, so it
    // lands as 4000x2000 at y = 2000.
    const float scale = std::min(static_cast<float>(page.width) / static_cast<float>(imageWidth),
                                 static_cast<float>(page.height) / static_cast<float>(imageHeight));
    return Centred(static_cast<int>(scale * static_cast<float>(imageWidth)),
                   static_cast<int>(scale * static_cast<float>(imageHeight)), page);
}

PrintRect TrueScale(int imageWidth, int imageHeight, const PrinterPage& page, int xDpi, int yDpi) {
    // 64-bit products: a 10000-pixel image on a 2400-dpi printer overflows int.
    const auto width = static_cast<int>(int64_t{imageWidth} * page.dpiX / std::max(xDpi, 1));
    const auto height = static_cast<int>(int64_t{imageHeight} * page.dpiY / std::max(yDpi, 1));
    return Centred(width, height, page);
}

PrintRect PrintDestination(const SystemSettings& settings, int imageWidth, int imageHeight,
                           const PrinterPage& page) {
    const bool fit = settings.printType == 1 || settings.currentCamera == 1 || settings.xDpi < 1 ||
                     settings.yDpi < 1;
    return fit ? FitToPage(imageWidth, imageHeight, page)
               : TrueScale(imageWidth, imageHeight, page, settings.xDpi, settings.yDpi);
}

bool TurnForTrueScale(const SystemSettings& settings, int imageWidth, int imageHeight,
                      const PrinterPage& page) {
    const bool fit = settings.printType == 1 || settings.currentCamera == 1 || settings.xDpi < 1 ||
                     settings.yDpi < 1;
    if (fit || imageWidth <= 0 || imageHeight <= 0 || page.width <= 0 || page.height <= 0) {
        return false;
    }
    const PrintRect printed =
        TrueScale(imageWidth, imageHeight, page, settings.xDpi, settings.yDpi);
    // Only an overflowing width counts: a print taller than the sheet but no wider is never
    // turned.
    if (printed.width <= page.width) return false;
    const bool printedLandscape = printed.width > printed.height;
    const bool sheetLandscape = page.width > page.height;
    // A 6000x4000 print on a 4800x7000 sheet is landscape on portrait, so it is turned.
    return printedLandscape != sheetLandscape;
}

}  // namespace velmora
