#include "output/pdf_writer.h"

#include <hpdf.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <type_traits>


#include "base/atomic_file.h"
#include "base/temp_file.h"
#include "output/image_file.h"
#include "base/log.h"
#include "base/tiff_handle.h"

namespace velmora {

namespace {

using PdfDoc = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)>;

// libharu reports errors through this callback and then returns an error
// value from the failing call; the writer checks the flag after every call
// and gives up at the first error, so nothing half-built is ever saved.
void HPDF_STDCALL OnPdfError(HPDF_STATUS errorNo, HPDF_STATUS detailNo, void* userData) {
    DiagnosticLog().Printf("PDF error: error_no=%04X, detail_no=%u", static_cast<unsigned>(errorNo),
                           static_cast<unsigned>(detailNo));
    *static_cast<bool*>(userData) = true;
}

std::string LowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Rows of a one-bit, one-sample TIF as device grey (0 black, 1 white), each
// row padded to whole bytes with white. nullopt when the file is not such an
// image or cannot be decoded.
struct BilevelRows {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bytes;  // (width + 7) / 8 bytes per row
};

std::optional<BilevelRows> ReadBilevelTiff(const std::string& path) {
    TiffHandle tiff(TIFFOpen(path.c_str(), "r"));
    if (!tiff) return std::nullopt;
    uint16_t bits = 0, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits) || bits != 1) return std::nullopt;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (samples != 1) return std::nullopt;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0) {
        return std::nullopt;
    }
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    const tmsize_t scanline = TIFFScanlineSize(tiff.get());
    const size_t rowBytes = (width + 7) / 8;
    if (scanline < static_cast<tmsize_t>(rowBytes)) return std::nullopt;

    BilevelRows rows{width, height, std::vector<uint8_t>(rowBytes * height)};
    std::vector<uint8_t> line(static_cast<size_t>(scanline));
    // White-is-zero files store 1 for black; device grey wants 0 for black.
    const bool invert = photometric == PHOTOMETRIC_MINISWHITE;
    const unsigned padBits = static_cast<unsigned>(rowBytes * 8 - width);
    const uint8_t padMask = static_cast<uint8_t>((1u << padBits) - 1u);
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff.get(), line.data(), y, 0) < 0) return std::nullopt;
        uint8_t* out = rows.bytes.data() + y * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i) out[i] = invert ? static_cast<uint8_t>(~line[i]) : line[i];
        out[rowBytes - 1] |= padMask;  // padding columns white
    }
    return rows;
}

class PdfBuilder {
public:
    PdfBuilder() : m_doc(HPDF_New(OnPdfError, &m_failed), HPDF_Free) {}

    bool Created() const { return m_doc != nullptr; }
    bool Failed() const { return m_failed; }

    bool Prepare() {
        if (HPDF_SetPageMode(m_doc.get(), HPDF_PAGE_MODE_USE_NONE) != HPDF_OK) return false;
        return HPDF_SetCompressionMode(m_doc.get(), HPDF_COMP_ALL) == HPDF_OK && !m_failed;
    }

    // One page for one image file; `tempFolder` takes the short-lived JPEG
    // re-encoding of pages that are neither JPEG nor one-bit TIF.
    bool AddPage(const std::string& file, bool jpegByName, const std::string& tempFolder) {
        HPDF_Page page = HPDF_AddPage(m_doc.get());
        if (!page || m_failed) return false;

        HPDF_Image image = nullptr;
        double drawWidth = 0;
        double pageWidth = 0;
        double height = 0;
        if (jpegByName) {
            image = HPDF_LoadJpegImageFromFile(m_doc.get(), file.c_str());
        } else if (auto rows = LowerExtension(file) == ".tif" ? ReadBilevelTiff(file) : std::nullopt) {
            // libharu sizes one-bit data as width * height / 8 without row
            // padding, so the image is handed over with its padded width;
            // the page keeps the true width and the padding falls off it.
            const HPDF_UINT padded = static_cast<HPDF_UINT>((rows->width + 7) / 8 * 8);
            image = HPDF_LoadRawImageFromMem(m_doc.get(), rows->bytes.data(), padded, rows->height,
                                             HPDF_CS_DEVICE_GRAY, 1);
            drawWidth = padded;
            pageWidth = rows->width;
            height = rows->height;
        } else {
            image = LoadReencoded(file, tempFolder);
        }
        if (!image || m_failed) return false;
        if (drawWidth == 0) {
            drawWidth = pageWidth = HPDF_Image_GetWidth(image);
            height = HPDF_Image_GetHeight(image);
        }
        if (pageWidth <= 0 || height <= 0) return false;
        HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(pageWidth));
        HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(height));
        HPDF_Page_DrawImage(page, image, 0, 0, static_cast<HPDF_REAL>(drawWidth),
                            static_cast<HPDF_REAL>(height));
        return !m_failed;
    }

    bool Save(const std::string& path) {
        return HPDF_SaveToFile(m_doc.get(), path.c_str()) == HPDF_OK && !m_failed;
    }

private:
    HPDF_Image LoadReencoded(const std::string& file, const std::string& tempFolder) {
        const cv::Mat pixels = ReadImageFile(file, ImageReadMode::kAnyColor);
        if (pixels.empty()) return nullptr;
        // Named after the source's extension, e.g. ".bmp.jpg", and removed
        // when this scope ends whatever happens.
        TempFile temp(tempFolder, LowerExtension(file) + ".jpg");
        if (temp.Path().empty()) return nullptr;
        if (!WriteImageFile(temp.Path(), pixels)) return nullptr;
        // libharu copies the JPEG data into the document here, so the file
        // may go as soon as this returns.
        return HPDF_LoadJpegImageFromFile(m_doc.get(), temp.Path().c_str());
    }

    bool m_failed = false;
    PdfDoc m_doc;
};

bool WritePdf(const std::string& documentPath, const std::vector<std::string>& pageFiles) {
    if (pageFiles.empty()) return false;
    const std::string output = ReplaceExtension(documentPath, ".pdf");
    const std::string folder = FolderOf(output);

    PdfBuilder builder;
    if (!builder.Created()) {
        LogDiagnostic("PDF: cannot create the document object");
        return false;
    }
    if (!builder.Prepare()) return false;
    for (const std::string& file : pageFiles) {
        // JPEG files go in as they are; the decision is by name only.
        const bool jpeg = file.ends_with(".jpg");
        if (!builder.AddPage(file, jpeg, folder)) return false;
    }
    // Saved under a name of its own first, so the final name only ever holds
    // a complete PDF.
    AtomicFile file(output);
    if (file.TempPath().empty() || !builder.Save(file.TempPath())) return false;
    return file.Commit();
}

}  // namespace

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return path + extension;
    }
    return path.substr(0, dot) + extension;
}

bool WriteSinglePagePdf(const std::string& imagePath) {
    return WritePdf(imagePath, {imagePath});
}

bool WriteMultiPagePdf(const std::string& documentPath, const std::vector<std::string>& pageFiles) {
    return WritePdf(documentPath, pageFiles);
}

}  // namespace velmora
