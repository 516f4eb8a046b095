#include "output/document_job.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "output/multi_page_tiff.h"
#include "output/pdf_writer.h"

namespace velmora {

CDocumentJob::CDocumentJob(std::string documentPath, Kind kind, const SystemSettings& settings)
    : m_documentPath(std::move(documentPath)), m_kind(kind), m_settings(settings) {}

bool CDocumentJob::AppendPage(const std::string& path) {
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
    std::filesystem::remove(m_pages[static_cast<size_t>(pageIndex)], error);
    m_pages.erase(m_pages.begin() + pageIndex);
    if (m_kind == kTif) m_colourTypes.erase(m_colourTypes.begin() + pageIndex);
    m_written = false;
    ShowPagesFrom(-1);
    return true;
}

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
    if (m_pages.empty()) return false;
    if (m_kind == kPdf) {
        m_written = WriteMultiPagePdf(m_documentPath, m_pages);
        return m_written;
    }
    MultiPageTiff tiff;
    if (!tiff.Open(m_documentPath, static_cast<int>(m_pages.size()))) return false;
    tiff.SetResolution(m_settings.xDpi, m_settings.yDpi);
    tiff.SetQuality(m_settings.jpgQuality);
    bool allAdded = true;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        allAdded = tiff.AddPage(m_pages[i], m_colourTypes[i]) && allAdded;
    }
    const bool closed = tiff.Close();
    // A skipped (unreadable) page leaves a TIF on disk, but not one that holds
    // that page, so the sources must not go.
    m_written = allAdded && closed && tiff.PagesSkipped() == 0;
    return m_written;
}

int CDocumentJob::Discard() {
    int deleted = 0;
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
        m_firstShown = count > kSlotCount ? count - kSlotCount : 0;
    } else {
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
    if (count <= kSlotCount || m_firstShown + kSlotCount - 1 >= count - 1) return false;
    ShowPagesFrom(m_firstShown + 1);
    return true;
}

}  // namespace velmora
