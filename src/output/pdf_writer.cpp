#include "output/pdf_writer.h"

#include <hpdf.h>
// libharu's own objects, to mend two entries it writes for Unicode
// TrueType fonts (see IdentityToUnicode).
#include <hpdf_font.h>
#include <hpdf_objects.h>
#include <hpdf_streams.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "base/atomic_file.h"
#include "base/file_reader.h"
#include "base/log.h"
#include "base/temp_file.h"
#include "base/tiff_handle.h"
#include "output/image_file.h"
#include "output/image_limits.h"
#include "output/image_pages.h"
#include "output/image_writer.h"
#include "output/jpeg_decoder.h"

namespace velmora {

namespace {

using PdfDoc = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)>;

// What libharu's first error left behind.
struct PdfErrorState {
    bool failed = false;
    // errno as the failing call left it (a full disk, a missing folder), taken
    // before anything else runs: writing the diagnostic line may create the
    // log's folder and would otherwise leave its own errno as the reason.
    int error = 0;
};

// libharu reports errors through this callback and then returns an error
// value from the failing call; the writer checks the flag after every call
// and gives up at the first error, so nothing half-built is ever saved.
void HPDF_STDCALL OnPdfError(HPDF_STATUS errorNo, HPDF_STATUS detailNo, void* userData) {
    auto* state = static_cast<PdfErrorState*>(userData);
    const int error = errno;
    if (!state->failed) state->error = error;
    state->failed = true;
    DiagnosticLog().Printf("PDF error: error_no=%04X, detail_no=%u", static_cast<unsigned>(errorNo),
                           static_cast<unsigned>(detailNo));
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

// The directory `tiff` stands on as one-bit rows, when it is a one-bit page.
std::optional<BilevelRows> ReadBilevelTiff(TIFF* tiff) {
    if (tiff == nullptr) return std::nullopt;
    uint16_t bits = 0, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits) || bits != 1) return std::nullopt;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (samples != 1) return std::nullopt;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) || !AcceptableImageSize(width, height)) {
        return std::nullopt;
    }
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    const tmsize_t scanline = TIFFScanlineSize(tiff);
    const size_t rowBytes = (width + 7) / 8;
    if (scanline < static_cast<tmsize_t>(rowBytes)) return std::nullopt;

    BilevelRows rows{width, height, std::vector<uint8_t>(rowBytes * height)};
    std::vector<uint8_t> line(static_cast<size_t>(scanline));
    // White-is-zero files store 1 for black; device grey wants 0 for black.
    const bool invert = photometric == PHOTOMETRIC_MINISWHITE;
    const unsigned padBits = static_cast<unsigned>(rowBytes * 8 - width);
    const uint8_t padMask = static_cast<uint8_t>((1u << padBits) - 1u);
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff, line.data(), y, 0) < 0) return std::nullopt;
        uint8_t* out = rows.bytes.data() + y * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i)
            out[i] = invert ? static_cast<uint8_t>(~line[i]) : line[i];
        out[rowBytes - 1] |= padMask;  // padding columns white
    }
    return rows;
}

// The ToUnicode map of the text layer's font. libharu's UTF-8 encoding draws
// each character by its Unicode value (Identity-H, CID = code point), so
// the map is the identity over the Basic Multilingual Plane. libharu's own
// map uses "begincidrange", which belongs to encoding CMaps: poppler warns
// about it and other readers may not map the text at all.
std::string IdentityToUnicode() {
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<int> highs;
    for (int high = 0; high < 256; ++high) {
        if (high < 0xD8 || high > 0xDF) highs.push_back(high);  // no surrogates
    }
    char line[32];
    for (size_t first = 0; first < highs.size(); first += 100) {
        const size_t count = std::min<size_t>(100, highs.size() - first);
        cmap += std::to_string(count) + " beginbfrange\n";
        for (size_t i = first; i < first + count; ++i) {
            std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%02X00>\n", highs[i], highs[i],
                          highs[i]);
            cmap += line;
        }
        cmap += "endbfrange\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return cmap;
}

// A page file or a written PDF: at most this large. A JPEG page within the
// pixel limit is far smaller.
constexpr size_t kMaxDocumentFileBytes = size_t{1} << 30;

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
    const std::optional<std::string> text = ReadRegularFile(path, kMaxDocumentFileBytes);
    if (!text) return std::nullopt;
    return std::vector<uint8_t>(text->begin(), text->end());
}

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// An image's resolution in dots per inch, horizontal and vertical; 0 when
// the file does not say (a JFIF density of unit 0 gives only the aspect).
struct Density {
    double x = 0;
    double y = 0;
    bool Known() const { return x >= 1 && y >= 1; }
};

// The JFIF density of a JPEG stream: its APP0 segment, which JFIF puts
// straight after the start marker.
Density JfifDensity(const std::vector<uint8_t>& bytes) {
    static const uint8_t kJfif[] = {'J', 'F', 'I', 'F', 0};
    if (bytes.size() < 20 || bytes[2] != 0xFF || bytes[3] != 0xE0 ||
        !std::equal(std::begin(kJfif), std::end(kJfif), bytes.begin() + 6)) {
        return {};
    }
    const int unit = bytes[13];
    const double x = bytes[14] << 8 | bytes[15];
    const double y = bytes[16] << 8 | bytes[17];
    if (unit == 1) return {x, y};
    if (unit == 2) return {x * 2.54, y * 2.54};  // dots per centimetre
    return {};
}

// The resolution of the TIFF directory `tiff` stands on.
Density TiffDensity(TIFF* tiff) {
    if (tiff == nullptr) return {};
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) ||
        !TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y)) {
        return {};
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_INCH) return {x, y};
    if (unit == RESUNIT_CENTIMETER) return {x * 2.54, y * 2.54};
    return {};
}

class PdfBuilder {
public:
    PdfBuilder() : m_doc(HPDF_New(OnPdfError, &m_errors), HPDF_Free) {}

    bool Created() const { return m_doc != nullptr; }
    bool Failed() const { return m_errors.failed; }
    // The errno of the library's first failure; 0 when it set none.
    int Error() const { return m_errors.error; }
    const std::string& Failure() const { return m_failure; }

    bool Prepare() {
        if (HPDF_SetPageMode(m_doc.get(), HPDF_PAGE_MODE_USE_NONE) != HPDF_OK) return false;
        return HPDF_SetCompressionMode(m_doc.get(), HPDF_COMP_ALL) == HPDF_OK && !m_errors.failed;
    }

    // The pages of one image file (every page of a multi-page TIF);
    // `tempFolder` takes the short-lived JPEG re-encoding of pages that are
    // neither JPEG nor one-bit TIF.
    bool AddPage(const std::string& file, bool jpegByName, const std::string& tempFolder) {
        if (jpegByName) return AddJpeg(file);
        // One open file for all its pages: a TIF of thousands of pages is
        // read once, not once per page.
        CImageFilePages source(file);
        const int pages = source.Count();
        if (pages < 1) return Fail(FileName(file) + " cannot be read as an image");
        const std::string extension = LowerExtension(file);
        for (int index = 0; index < pages; ++index) {
            const bool tif = extension == ".tif" || extension == ".tiff";
            TIFF* tiffPage = tif ? source.TiffPage(index) : nullptr;
            const Density density = TiffDensity(tiffPage);
            std::optional<BilevelRows> rows = ReadBilevelTiff(tiffPage);
            bool added = false;
            if (rows) {
                // libharu sizes one-bit data as width * height / 8 without
                // row padding, so the image is handed over with its padded
                // width; the page keeps the true width and the padding falls
                // off it.
                const HPDF_UINT padded = static_cast<HPDF_UINT>((rows->width + 7) / 8 * 8);
                added = Place(HPDF_LoadRawImageFromMem(m_doc.get(), rows->bytes.data(), padded,
                                                       rows->height, HPDF_CS_DEVICE_GRAY, 1),
                              density, padded, rows->width, rows->height);
            } else {
                added = Place(
                    LoadReencoded(file, source.Page(index, ImageReadMode::kAnyColor), tempFolder),
                    density);
            }
            if (!added) {
                return Fail("page " + std::to_string(index + 1) + " of " + FileName(file) +
                            " could not be added");
            }
        }
        return true;
    }

    bool Save(const std::string& path) {
        return HPDF_SaveToFile(m_doc.get(), path.c_str()) == HPDF_OK && !m_errors.failed;
    }

private:
    bool Fail(const std::string& why) {
        if (m_failure.empty()) m_failure = why;
        return false;
    }

    // A JPEG goes in as it is, so it is checked first: a cut-off or damaged
    // file would otherwise make a PDF whose page no reader can show. The
    // bytes checked are the bytes embedded.
    bool AddJpeg(const std::string& file) {
        const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(file);
        if (!bytes || bytes->empty()) return Fail(FileName(file) + " cannot be read");
        if (std::string why; !IsSoundJpeg(bytes->data(), bytes->size(), &why)) {
            return Fail(FileName(file) + " is not a whole, sound JPEG file: " + why);
        }
        HPDF_Image image = HPDF_LoadJpegImageFromMem(m_doc.get(), bytes->data(),
                                                     static_cast<HPDF_UINT>(bytes->size()));
        if (!Place(image, JfifDensity(*bytes))) {
            return Fail(FileName(file) + " could not be added");
        }
        return true;
    }

    // A new page for the image: at its physical size when its resolution is
    // known, otherwise one point per pixel. `drawWidth` and `pageWidth`
    // (pixels) differ for padded one-bit rows; 0 takes the image's own size.
    bool Place(HPDF_Image image, Density density, double drawWidth = 0, double pageWidth = 0,
               double height = 0) {
        if (!image || m_errors.failed) return false;
        HPDF_Page page = HPDF_AddPage(m_doc.get());
        if (!page || m_errors.failed) return false;
        if (drawWidth == 0) {
            drawWidth = pageWidth = HPDF_Image_GetWidth(image);
            height = HPDF_Image_GetHeight(image);
        }
        if (pageWidth <= 0 || height <= 0) return false;
        m_scaleX = density.Known() ? 72.0 / density.x : 1.0;
        m_scaleY = density.Known() ? 72.0 / density.y : 1.0;
        // A page side must stay within what PDF readers accept (3 to 14400
        // points); a resolution that would leave it outside keeps the pixel
        // size instead.
        const double widthPt = pageWidth * m_scaleX;
        const double heightPt = height * m_scaleY;
        if (widthPt < 3 || heightPt < 3 || widthPt > 14400 || heightPt > 14400) {
            m_scaleX = m_scaleY = 1.0;
        }
        HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(pageWidth * m_scaleX));
        HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(height * m_scaleY));
        HPDF_Page_DrawImage(page, image, 0, 0, static_cast<HPDF_REAL>(drawWidth * m_scaleX),
                            static_cast<HPDF_REAL>(height * m_scaleY));
        return !m_errors.failed;
    }

public:
    // Draws `layer` invisibly over the page added last.
    bool AddTextLayer(const PdfTextLayer& layer) {
        bool any = false;
        for (const auto& line : layer) any = any || !line.empty();
        if (!any) return !m_errors.failed;
        if (!m_font && !LoadTextFont()) return false;
        HPDF_Page page = HPDF_GetCurrentPage(m_doc.get());
        if (!page) return false;
        // The layer is laid out in the image's pixels; the page may be
        // scaled to its physical size.
        const double pageHeight = HPDF_Page_GetHeight(page) / m_scaleY;
        HPDF_Page_GSave(page);
        HPDF_Page_Concat(page, static_cast<HPDF_REAL>(m_scaleX), 0, 0,
                         static_cast<HPDF_REAL>(m_scaleY), 0, 0);
        HPDF_Page_BeginText(page);
        HPDF_Page_SetTextRenderingMode(page, HPDF_INVISIBLE);
        for (const auto& line : layer) {
            if (line.empty()) continue;
            // One size for the line: its characters' median height, a CJK
            // glyph filling about nine tenths of the em.
            std::vector<int> heights;
            int bottom = 0;
            for (const PdfTextChar& c : line) {
                heights.push_back(std::max(1, c.height));
                bottom = std::max(bottom, c.y + c.height);
            }
            std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
            const double size = std::clamp(heights[heights.size() / 2] / 0.9, 1.0, 1000.0);
            const double baseline = pageHeight - bottom + 0.1 * size;
            HPDF_Page_SetFontAndSize(page, m_font, static_cast<HPDF_REAL>(size));
            for (size_t i = 0; i < line.size(); ++i) {
                const PdfTextChar& c = line[i];
                if (c.utf8.empty()) continue;
                // Each character advances to where the next one starts, so
                // that readers see one run of text without gaps.
                const double width = HPDF_Page_TextWidth(page, c.utf8.c_str());
                const int next = i + 1 < line.size() ? line[i + 1].x : c.x + c.width;
                const double advance = std::max(1, next - c.x);
                const double scale =
                    width > 0 ? std::clamp(100.0 * advance / width, 10.0, 300.0) : 100.0;
                HPDF_Page_SetHorizontalScalling(page, static_cast<HPDF_REAL>(scale));
                HPDF_Page_SetTextMatrix(page, 1, 0, 0, 1, static_cast<HPDF_REAL>(c.x),
                                        static_cast<HPDF_REAL>(baseline));
                HPDF_Page_ShowText(page, c.utf8.c_str());
                if (m_errors.failed) return false;
            }
        }
        HPDF_Page_EndText(page);
        HPDF_Page_GRestore(page);
        return !m_errors.failed;
    }

private:
    bool LoadTextFont() {
        const auto [file, index] = PdfTextFontPath();
        if (file.empty()) return false;
        if (HPDF_UseUTFEncodings(m_doc.get()) != HPDF_OK) return false;
        const char* name = file.ends_with(".ttc")
                               ? HPDF_LoadTTFontFromFile2(m_doc.get(), file.c_str(),
                                                          static_cast<HPDF_UINT>(index), HPDF_FALSE)
                               : HPDF_LoadTTFontFromFile(m_doc.get(), file.c_str(), HPDF_FALSE);
        if (!name || m_errors.failed) return false;
        m_font = HPDF_GetFont(m_doc.get(), name, "UTF-8");
        if (!m_font || m_errors.failed) return false;
        // A Type0 font's Unicode map and its descendant's character
        // collection, as the PDF reference has them for Identity-H.
        const auto attr = static_cast<HPDF_FontAttr>(m_font->attr);
        if (attr && attr->cmap_stream && attr->cmap_stream->stream) {
            HPDF_Stream stream = attr->cmap_stream->stream;
            HPDF_MemStream_FreeData(stream);
            if (HPDF_Stream_WriteStr(stream, IdentityToUnicode().c_str()) != HPDF_OK) return false;
        }
        if (attr && attr->descendant_font) {
            const auto info = static_cast<HPDF_Dict>(
                HPDF_Dict_GetItem(attr->descendant_font, "CIDSystemInfo", HPDF_OCLASS_DICT));
            if (info &&
                HPDF_Dict_Add(info, "Ordering",
                              HPDF_String_New(m_font->mmgr, "Identity", nullptr)) != HPDF_OK) {
                return false;
            }
        }
        return !m_errors.failed;
    }

    HPDF_Image LoadReencoded(const std::string& file, const cv::Mat& pixels,
                             const std::string& tempFolder) {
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

    PdfErrorState m_errors;
    std::string m_failure;
    // Points per pixel of the page added last.
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    PdfDoc m_doc;
    HPDF_Font m_font = nullptr;
};

std::string WritePdf(const std::string& documentPath, const std::vector<std::string>& pageFiles,
                     NameClash clash, std::string* why,
                     const std::vector<PdfTextLayer>& layers = {}) {
    const auto fail = [why](const std::string& text) {
        if (why != nullptr) *why = text;
        return std::string();
    };
    if (pageFiles.empty()) return fail("no pages");
    const std::string output = ReplaceExtension(documentPath, ".pdf");
    const std::string folder = FolderOf(output);

    PdfBuilder builder;
    if (!builder.Created()) {
        LogDiagnostic("PDF: cannot create the document object");
        return fail("cannot create the document object");
    }
    if (!builder.Prepare()) return fail("cannot create the document object");
    for (size_t i = 0; i < pageFiles.size(); ++i) {
        const std::string& file = pageFiles[i];
        // JPEG files go in as they are; the decision is by name only.
        const bool jpeg = file.ends_with(".jpg");
        if (!builder.AddPage(file, jpeg, folder)) return fail(builder.Failure());
        // The text layer lies over the file's last page (its only one,
        // except for a multi-page TIF, whose first page was read).
        if (i < layers.size() && !builder.AddTextLayer(layers[i])) {
            return fail("the text layer of " + FileName(file) + " could not be added");
        }
    }
    // Saved under a name of its own first, so the final name only ever holds
    // a complete PDF.
    AtomicFile file(output, clash);
    if (file.TempPath().empty()) return fail(FileErrorText(file.Error()));
    errno = 0;
    if (!builder.Save(file.TempPath())) {
        const int error = builder.Error() != 0 ? builder.Error() : errno;
        return fail(error != 0 ? FileErrorText(error) : "the PDF library failed");
    }
    if (!file.Commit()) return fail(FileErrorText(file.Error()));
    return file.FinalPath();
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

std::string WriteSinglePagePdf(const std::string& imagePath) {
    return WritePdf(imagePath, {imagePath}, NameClash::kNextFreeName, nullptr);
}

bool WriteMultiPagePdf(const std::string& documentPath, const std::vector<std::string>& pageFiles) {
    return !WritePdf(documentPath, pageFiles, NameClash::kReplace, nullptr).empty();
}

std::string WritePdfDocument(const std::string& documentPath,
                             const std::vector<std::string>& pageFiles, NameClash clash,
                             std::string* why, const std::vector<PdfTextLayer>& layers) {
    return WritePdf(documentPath, pageFiles, clash, why, layers);
}

int CountPdfPages(const std::string& path) {
    const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path);
    if (!bytes) return -1;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!text.starts_with("%PDF-")) return -1;
    const size_t end = text.rfind("%%EOF");
    if (end == std::string_view::npos || text.size() - end > 16) return -1;
    // libharu writes one page tree node, uncompressed: "/Type /Pages" and,
    // in the same dictionary, "/Count N".
    const size_t tree = text.find("/Type /Pages");
    if (tree == std::string_view::npos) return -1;
    const size_t open = text.rfind("<<", tree);
    const size_t close = text.find(">>", tree);
    const size_t count = text.find("/Count ", open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || close == std::string_view::npos ||
        count == std::string_view::npos || count > close) {
        return -1;
    }
    return std::atoi(std::string(text.substr(count + 7, 12)).c_str());
}

bool WriteMultiPagePdf(const std::string& documentPath, const std::vector<std::string>& pageFiles,
                       const std::vector<PdfTextLayer>& layers) {
    return !WritePdf(documentPath, pageFiles, NameClash::kReplace, nullptr, layers).empty();
}

std::pair<std::string, int> PdfTextFontPath() {
    // TrueType outlines (libharu reads no CFF), in Debian's font packages.
    static const char* const kFaces[] = {
        "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
        "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
        "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
        "/usr/share/fonts/truetype/arphic/uming.ttc",
    };
    std::error_code ec;
    for (const char* face : kFaces) {
        if (std::filesystem::is_regular_file(face, ec)) return {face, 0};
    }
    return {};
}

}  // namespace velmora
