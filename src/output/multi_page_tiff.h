#pragma once

#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "base/atomic_file.h"
#include "base/tiff_handle.h"
#include "output/system_settings.h"

namespace velmora {

// Builds a multi-page TIF one page at a time: colour and grey pages as
// JPEG-compressed directories, black-and-white pages as CCITT Group 4. The
// file is written under a temporary name and only takes its final name when
// Close succeeds, so the final name never holds a half-written document.
class MultiPageTiff {
public:
    MultiPageTiff();
    ~MultiPageTiff();
    MultiPageTiff(const MultiPageTiff&) = delete;
    MultiPageTiff& operator=(const MultiPageTiff&) = delete;

    // False when already open or when the file cannot be created. `clash`
    // says what happens to a file of that name when the document is complete.
    bool Open(const std::string& path, int maxPages, NameClash clash = NameClash::kReplace);

    // Dots per inch written into every following page; values below 1 keep
    // the current resolution (a TIF cannot store them).
    void SetResolution(int x, int y);

    // JPEG quality of the following colour and grey pages, at least 25.
    void SetQuality(int quality);

    // Appends every page of the image file (all pages of a multi-page TIF)
    // with the given colour type (0 colour, 1 grey, 2 black-and-white). An
    // unreadable page is skipped and still answers true (PagesSkipped counts
    // it); false when the maximum is reached or libtiff could not write the
    // page.
    bool AddPage(const std::string& imagePath, ColorMode colourType);

    // Finishes the file and gives it its final name. True when the document
    // is complete on disk; a file with a failed or skipped page is discarded,
    // and a file of that name stays as it was.
    bool Close();

    // Where the document went (after Close, the name it actually took).
    const std::string& FinalPath() const { return m_finalPath; }
    // What failed, for a message.
    const std::string& Failure() const { return m_failure; }

    bool IsOpen() const { return m_tiff != nullptr; }
    int PagesWritten() const { return m_pagesWritten; }
    int PagesSkipped() const { return m_pagesSkipped; }
    int Quality() const { return m_quality; }

private:
    void Abandon();
    bool AddImage(const cv::Mat& image, ColorMode colourType);

    TiffHandle m_tiff;
    std::unique_ptr<AtomicFile> m_file;
    int m_xResolution = 200;
    int m_yResolution = 200;
    int m_quality = 50;
    int m_maxPages = 0;
    int m_pagesWritten = 0;
    int m_pagesSkipped = 0;
    bool m_writeFailed = false;
    std::string m_finalPath;
    std::string m_failure;
};

// The number of pages of a TIF file on the disk, -1 when it cannot be read.
int CountTiffPages(const std::string& path);

}  // namespace velmora
