/*
 * Holds a document's page list and writes it as a PDF or multi-page TIF. For TIF jobs a parallel
 * list of colour modes must stay index-aligned with the pages through every append, delete and
 * move. Each change to the list clears m_written and moves the four-slot view to the last pages.
 * WriteDocument adopts the path actually written, then reads the page count back from disk; only a
 * matching count sets m_written. Discard consults m_written, so source files are deleted only
 * after a verified write.
 */
#include "output/document_job.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "output/image_pages.h"
#include "output/multi_page_tiff.h"
#include "output/pdf_writer.h"

namespace velmora {

CDocumentJob::CDocumentJob(std::string documentPath, Kind kind, const SystemSettings& settings,
                           NameClash clash)
    : m_documentPath(std::move(documentPath)), m_kind(kind), m_settings(settings), m_clash(clash) {}

bool CDocumentJob::AppendPage(const std::string& path) {
    // Empty paths and paths already listed are refused, so each page file appears once.
    if (path.empty() || std::find(m_pages.begin(), m_pages.end(), path) != m_pages.end()) {
        return false;
    }
    m_pages.push_back(path);
    if (m_kind == kTif) m_colourTypes.push_back(m_settings.color);
    m_written = false;
    ShowPagesFrom(-1);
    return true;
}

bool CDocumentJob::DeletePage(int pageIndex) {
    if (pageIndex < 0 || pageIndex >= static_cast<int>(m_pages.size())) return false;
    std::error_code error;
    // A failed removal is ignored; the page leaves the list either way.
    std::filesystem::remove(m_pages[static_cast<size_t>(pageIndex)], error);
    m_pages.erase(m_pages.begin() + pageIndex);
    if (m_kind == kTif) m_colourTypes.erase(m_colourTypes.begin() + pageIndex);
    m_written = false;
    ShowPagesFrom(-1);
    return true;
}

// Example: pages A B C D with MovePage(0, 3) gives target 2. Erasing A leaves B C D, and inserting
// at 2 gives B C A D, so A becomes the third page.
bool CDocumentJob::MovePage(int pageIndex, int position) {
    const int count = static_cast<int>(m_pages.size());
    if (pageIndex < 0 || pageIndex >= count || position < 1 || position > count) return false;
    const int target = position - 1;
    if (target == pageIndex) return false;
    std::string page = m_pages[static_cast<size_t>(pageIndex)];
    m_pages.erase(m_pages.begin() + pageIndex);
    m_pages.insert(m_pages.begin() + target, page);
    if (m_kind == kTif) {
        const ColorMode colour = m_colourTypes[static_cast<size_t>(pageIndex)];
        m_colourTypes.erase(m_colourTypes.begin() + pageIndex);
        m_colourTypes.insert(m_colourTypes.begin() + target, colour);
    }
    m_written = false;
    ShowPagesFrom(-1);
    return true;
}

bool CDocumentJob::WriteDocument() {
    m_written = false;
    m_failure.clear();
    if (m_pages.empty()) {
        m_failure = "no pages";
        return false;
    }
    int expectedPages = 0;
    std::string written;
    if (m_kind == kPdf) {
        // PDF pages add their counted pages as they are. TIF pages count at least 1 each, so a
        // 3-file job holding one 2-page TIFF expects 4.
        for (const std::string& page : m_pages) expectedPages += ImageFilePageCount(page);
        written = WritePdfDocument(m_documentPath, m_pages, m_clash, &m_failure);
    } else {
        for (const std::string& page : m_pages)
            expectedPages += std::max(ImageFilePageCount(page), 1);
        MultiPageTiff tiff;
        if (!tiff.Open(m_documentPath, expectedPages, m_clash)) {
            m_failure = tiff.Failure();
            return false;
        }
        tiff.SetResolution(m_settings.xDpi, m_settings.yDpi);
        tiff.SetQuality(m_settings.jpgQuality);
        for (size_t i = 0; i < m_pages.size(); ++i) {
            // Adding stops at the first failing page. Close then reports the failure, and written
            // stays empty.
            if (!tiff.AddPage(m_pages[i], m_colourTypes[i])) break;
        }
        // Close keeps the file only when every page went in.
        if (tiff.Close()) written = tiff.FinalPath();
        m_failure = tiff.Failure();
    }
    if (written.empty()) return false;
    // From now on this job rebuilds its own file.
    m_documentPath = written;
    m_clash = NameClash::kReplace;
    // The document is read back from the disk before anything may delete its
    // sources.
    const int found = m_kind == kPdf ? CountPdfPages(written) : CountTiffPages(written);
    if (found != expectedPages) {
        m_failure = "the written document holds " + std::to_string(found) + " pages, not " +
                    std::to_string(expectedPages);
        return false;
    }
    m_failure.clear();
    m_written = true;
    return true;
}

int CDocumentJob::Discard() {
    int deleted = 0;
    // m_written is true only after a verified write, and any list change since then clears it.
    if (m_written && !m_settings.keepSource) {
        for (const std::string& page : m_pages) {
            std::error_code error;
            if (std::filesystem::remove(page, error)) ++deleted;
        }
    }
    m_pages.clear();
    m_colourTypes.clear();
    m_firstShown = 0;
    m_written = false;
    return deleted;
}

void CDocumentJob::ShowPagesFrom(int firstPage) {
    const int count = static_cast<int>(m_pages.size());
    if (firstPage < 0) {
        // Example: with 6 pages the view starts at 2, so slots 0 to 3 show pages 2 to 5. With 4 or
        // fewer pages it starts at 0.
        m_firstShown = count > kSlotCount ? count - kSlotCount : 0;
    } else {
        // The start is clamped to the last page; an empty job gives 0.
        m_firstShown = std::min(firstPage, std::max(count - 1, 0));
    }
}

int CDocumentJob::SlotPage(int slot) const {
    if (slot < 0 || slot >= kSlotCount) return -1;
    const int page = m_firstShown + slot;
    return page < static_cast<int>(m_pages.size()) ? page : -1;
}

bool CDocumentJob::ShowPrevious() {
    if (static_cast<int>(m_pages.size()) <= kSlotCount || m_firstShown <= 0) return false;
    ShowPagesFrom(m_firstShown - 1);
    return true;
}

bool CDocumentJob::ShowNext() {
    const int count = static_cast<int>(m_pages.size());
    // Example: with 6 pages and the view at 2, 2 + 3 >= 5 holds, so the last page is already in
    // slot 3 and nothing moves.
    if (count <= kSlotCount || m_firstShown + kSlotCount - 1 >= count - 1) return false;
    ShowPagesFrom(m_firstShown + 1);
    return true;
}

}  // namespace velmora
