#include "station/document_journal.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/atomic_file.h"
#include "base/log.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// One line per field: a header naming the format, the kind, the document
// path, then one page path per line. Paths hold no line breaks here: the
// capture names never do.
constexpr char kHeader[] = "velmora open document 1";
// A journal is a few hundred bytes a page; anything far larger is not ours.
constexpr std::uintmax_t kLargestJournal = 16u << 20;

bool IsLine(const std::string& text) {
    return !text.empty() && text.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

fs::path DocumentJournalPath(const fs::path& settingsPath) {
    return fs::path(settingsPath.string() + ".open-document");
}

bool WriteDocumentJournal(const fs::path& journal, const OpenDocumentRecord& record) {
    if (!IsLine(record.documentPath)) return false;
    std::string text = std::string(kHeader) + "\n" +
                       (record.kind == CDocumentJob::kTif ? "TIF" : "PDF") + "\n" +
                       record.documentPath + "\n";
    for (const std::string& page : record.pages) {
        if (!IsLine(page)) return false;
        text += page + "\n";
    }
    if (WriteFileAtomically(journal.string(), text).empty()) {
        LogDiagnostic("cannot keep the open document's journal " + journal.string());
        return false;
    }
    return true;
}

std::optional<OpenDocumentRecord> ReadDocumentJournal(const fs::path& journal) {
    std::error_code error;
    if (!fs::is_regular_file(journal, error) || fs::file_size(journal, error) > kLargestJournal) {
        return std::nullopt;
    }
    std::ifstream in(journal);
    std::string header;
    std::string kind;
    OpenDocumentRecord record;
    if (!std::getline(in, header) || header != kHeader || !std::getline(in, kind) ||
        (kind != "PDF" && kind != "TIF") || !std::getline(in, record.documentPath) ||
        record.documentPath.empty()) {
        LogDiagnostic("the open document's journal " + journal.string() + " is damaged");
        return std::nullopt;
    }
    record.kind = kind == "TIF" ? CDocumentJob::kTif : CDocumentJob::kPdf;
    for (std::string page; std::getline(in, page);) {
        // A page the operator deleted before the interruption is gone.
        if (!page.empty() && fs::is_regular_file(page, error)) record.pages.push_back(page);
    }
    if (record.pages.empty()) return std::nullopt;
    return record;
}

void RemoveDocumentJournal(const fs::path& journal) {
    std::error_code error;
    fs::remove(journal, error);
}

}  // namespace velmora
