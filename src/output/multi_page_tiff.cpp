/*
 * Writes a multi-page TIFF into an AtomicFile's temporary path. Open creates the temporary file
 * and the libtiff handle, and SetResolution and SetQuality affect the pages added after them.
 * AddPage decodes every page of an image file and hands each one to AddImage, which writes one
 * directory per page: a Group 4 bilevel strip or a JPEG-compressed grey or RGB strip. Close
 * flushes the file and commits it only when every page was written. The first failure reason is
 * kept in m_failure.
 */
#include "output/multi_page_tiff.h"

#include <tiffio.h>

#include <cerrno>
#include <vector>

#include "output/image_file.h"
#include "output/image_pages.h"
#include "output/image_writer.h"

#include <opencv2/imgproc.hpp>

namespace velmora {

namespace {

// One bit per pixel, most significant first, 1 where the grey value is dark
// (below 125); rows padded to whole bytes with white (0).
std::vector<uint8_t> PackBilevel(const cv::Mat& grey, size_t rowBytes) {
    // Zero-filled, so padding bits and light pixels stay white and only dark pixels set bits;
    // pixel x = 10 sets bit 0x20 of byte 1.
    std::vector<uint8_t> bits(rowBytes * static_cast<size_t>(grey.rows), 0);
    for (int y = 0; y < grey.rows; ++y) {
        const uint8_t* in = grey.ptr<uint8_t>(y);
        uint8_t* out = bits.data() + static_cast<size_t>(y) * rowBytes;
        for (int x = 0; x < grey.cols; ++x) {
            if (in[x] < 125) out[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
        }
    }
    return bits;
}

}  // namespace

MultiPageTiff::MultiPageTiff() = default;

MultiPageTiff::~MultiPageTiff() { Abandon(); }

// The libtiff handle is closed before the temporary file is dropped.
void MultiPageTiff::Abandon() {
    m_tiff.reset();
    m_file.reset();  // removes the unfinished file
}

bool MultiPageTiff::Open(const std::string& path, int maxPages, NameClash clash) {
    // A second Open while a file is still open is refused; Close or Abandon must come first.
    if (m_tiff) return false;
    m_finalPath = path;
    m_failure.clear();
    auto file = std::make_unique<AtomicFile>(path, clash);
    // An empty temporary path means the AtomicFile could not be created, and its error code
    // becomes the reason.
    if (file->TempPath().empty()) {
        m_failure = FileErrorText(file->Error());
        return false;
    }
    m_tiff = OpenTiffFile(file->TempPath(), "w");
    if (!m_tiff) {
        m_failure = FileErrorText(errno);
        return false;
    }
    // The AtomicFile is kept only once libtiff has opened its temporary path; on failure it is
    // destroyed when this function returns.
    m_file = std::move(file);
    m_maxPages = maxPages;
    m_pagesWritten = 0;
    m_pagesSkipped = 0;
    m_writeFailed = false;
    return true;
}

void MultiPageTiff::SetResolution(int x, int y) {
    if (x >= 1) m_xResolution = x;
    if (y >= 1) m_yResolution = y;
}

// Qualities below 25 are raised to 25; higher values pass unchanged.
void MultiPageTiff::SetQuality(int quality) { m_quality = quality < 25 ? 25 : quality; }

bool MultiPageTiff::AddPage(const std::string& imagePath, ColorMode colourType) {
    if (!m_tiff) return false;
    // One open file for all its pages, so a long TIF is read once.
    CImageFilePages source(imagePath);
    const int pages = source.Count();
    // An unreadable source is counted and true is returned so the caller can go on, but Close will
    // then refuse to commit because a page was skipped.
    if (pages < 1) {
        ++m_pagesSkipped;
        if (m_failure.empty()) m_failure = imagePath + " cannot be read as an image";
        return true;
    }
    for (int index = 0; index < pages; ++index) {
        const cv::Mat image = source.Page(index, ImageReadMode::kColor);
        if (image.empty()) {
            ++m_pagesSkipped;
            if (m_failure.empty()) {
                const std::string why = LastImageReadProblem();
                m_failure = "page " + std::to_string(index + 1) + " of " + imagePath +
                            " cannot be decoded" + (why.empty() ? "" : ": " + why);
            }
            continue;
        }
        // A false from AddImage stops the remaining pages of this file.
        if (!AddImage(image, colourType)) return false;
    }
    return true;
}

bool MultiPageTiff::AddImage(const cv::Mat& image, ColorMode colourType) {
    // m_maxPages is also the total written into every page's PAGENUMBER tag, so a page beyond it
    // is refused.
    if (m_pagesWritten >= m_maxPages) {
        if (m_failure.empty()) m_failure = "more pages than announced";
        return false;
    }

    TIFF* tif = m_tiff.get();
    const auto width = static_cast<uint32_t>(image.cols);
    const auto height = static_cast<uint32_t>(image.rows);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    // Page numbers are zero-based: the third page of five is written as 2 of 5.
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(m_pagesWritten),
                 static_cast<uint16_t>(m_maxPages));

    cv::Mat strip;
    std::vector<uint8_t> bits;
    const void* data = nullptr;
    tmsize_t size = 0;
    try {
        if (colourType == ColorMode::kBlackWhite) {
            cv::Mat grey;
            cv::cvtColor(image, grey, cv::COLOR_RGB2GRAY);
            // Rows are padded to whole bytes, so a 1001-pixel width gives 126 bytes per row.
            const size_t rowBytes = (width + 7) / 8;
            bits = PackBilevel(grey, rowBytes);
            // The declared width is the padded width, 1008 in that example, so up to seven white
            // columns appear on the right.
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(rowBytes * 8));
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
            // MINISWHITE makes bit 1 black, which matches the bits PackBilevel sets for dark
            // pixels.
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            data = bits.data();
            size = static_cast<tmsize_t>(bits.size());
        } else {
            if (colourType == ColorMode::kGrey) {
                // The stored channel order is handed to the RGB formula as it
                // is, the same grey conversion the capture pipeline uses.
                cv::cvtColor(image, strip, cv::COLOR_RGB2GRAY);
            } else {
                cv::cvtColor(image, strip, cv::COLOR_BGR2RGB);
            }
            const bool grey = colourType == ColorMode::kGrey;
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, grey ? 1 : 3);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
            data = strip.data;
            // The whole page is one strip, so its size is the row step times the row count.
            size = static_cast<tmsize_t>(strip.step[0] * strip.rows);
        }
    } catch (const cv::Exception&) {
        m_writeFailed = true;
        if (m_failure.empty()) m_failure = "a page could not be converted";
        return false;
    }
    // One strip holds all rows, matching the single TIFFWriteEncodedStrip call below.
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(m_xResolution));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(m_yResolution));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (colourType != ColorMode::kBlackWhite) {
        // Pseudo-tags of the JPEG codec: they must follow the compression tag.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, m_quality);
    }
    // errno is cleared so that a value left by earlier calls is not reported as this write's
    // cause.
    errno = 0;
    if (TIFFWriteEncodedStrip(tif, 0, const_cast<void*>(data), size) < 0 ||
        !TIFFWriteDirectory(tif)) {
        m_writeFailed = true;
        // Only the first failure reason is kept; later ones never overwrite it.
        if (m_failure.empty()) m_failure = errno != 0 ? FileErrorText(errno) : "libtiff failed";
        return false;
    }
    ++m_pagesWritten;
    return true;
}

bool MultiPageTiff::Close() {
    if (!m_tiff) return false;
    // TIFFClose flushes the last directory; its failure is only visible
    // through TIFFFlush.
    errno = 0;
    // TIFFFlush returns 1 on success.
    const bool flushed = TIFFFlush(m_tiff.get()) == 1;
    if (!flushed && m_failure.empty()) m_failure = FileErrorText(errno);
    m_tiff.reset();
    // A file without a single page is no TIF at all, and one that lacks a
    // page is not the document asked for: neither replaces anything.
    if (m_pagesWritten == 0 && m_failure.empty()) m_failure = "no page could be read";
    // Committing needs a good flush, no failed write, at least one page and no skipped page;
    // otherwise the temporary file is dropped with m_file below.
    bool complete = flushed && !m_writeFailed && m_pagesWritten > 0 && m_pagesSkipped == 0;
    if (complete) {
        complete = m_file->Commit();
        if (complete) {
            // The committed path is read back from the AtomicFile rather than kept from Open.
            m_finalPath = m_file->FinalPath();
        } else {
            m_failure = FileErrorText(m_file->Error());
        }
    }
    m_file.reset();
    return complete;
}

int CountTiffPages(const std::string& path) {
    const TiffHandle tiff = OpenTiffFile(path, "r");
    if (!tiff) return -1;
    int pages = 0;
    // Once the file opens, one directory is counted, and each further successful TIFFReadDirectory
    // adds one, up to 65535. A three-page file counts 1, 2, 3 and stops when the fourth read
    // fails.
    do {
        ++pages;
    } while (pages < 65535 && TIFFReadDirectory(tiff.get()));
    return pages;
}

}  // namespace velmora
