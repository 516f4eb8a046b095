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
constexpr char kDocumentHeader[] = "velmora open document 1";
constexpr char kMergeHeader[] = "velmora open merge 1";
// A journal is a few hundred bytes a page; anything far larger is not ours.
constexpr std::uintmax_t kLargestJournal = 16u << 20;

bool IsLine(const std::string& text) {
    return !text.empty() && text.find_first_of("\r\n") == std::string::npos;
}

// The header, then one line each. False when a line cannot be one or the
// journal cannot be written.
bool WriteLines(const fs::path& journal, const char* header,
                const std::vector<std::string>& lines) {
    std::string text = std::string(header) + "\n";
    for (const std::string& line : lines) {
        if (!IsLine(line)) return false;
        text += line + "\n";
    }
    if (WriteFileAtomically(journal.string(), text).empty()) {
        LogDiagnostic("cannot keep the journal " + journal.string());
        return false;
    }
    return true;
}

// The lines after the header; nullopt when there is no journal of this kind.
std::optional<std::vector<std::string>> ReadLines(const fs::path& journal, const char* header) {
    std::error_code error;
    if (!fs::is_regular_file(journal, error) || fs::file_size(journal, error) > kLargestJournal) {
        return std::nullopt;
    }
    std::ifstream in(journal);
    std::string first;
    if (!std::getline(in, first) || first != header) {
        LogDiagnostic("the journal " + journal.string() + " is damaged");
        return std::nullopt;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The pages still on disk: one the operator deleted before the
// interruption is gone.
std::vector<std::string> PagesLeft(std::vector<std::string>::const_iterator begin,
                                   std::vector<std::string>::const_iterator end) {
    std::vector<std::string> pages;
    std::error_code error;
    for (auto page = begin; page != end; ++page) {
        if (!page->empty() && fs::is_regular_file(*page, error)) pages.push_back(*page);
    }
    return pages;
}

}  // namespace

fs::path DocumentJournalPath(const fs::path& settingsPath) {
    return fs::path(settingsPath.string() + ".open-document");
}

bool WriteDocumentJournal(const fs::path& journal, const OpenDocumentRecord& record) {
    std::vector<std::string> lines{record.kind == CDocumentJob::kTif ? "TIF" : "PDF",
                                   record.documentPath};
    lines.insert(lines.end(), record.pages.begin(), record.pages.end());
    return WriteLines(journal, kDocumentHeader, lines);
}

std::optional<OpenDocumentRecord> ReadDocumentJournal(const fs::path& journal) {
    const std::optional<std::vector<std::string>> lines = ReadLines(journal, kDocumentHeader);
    if (!lines) return std::nullopt;
    if (lines->size() < 2 || ((*lines)[0] != "PDF" && (*lines)[0] != "TIF") ||
        (*lines)[1].empty()) {
        LogDiagnostic("the open document's journal " + journal.string() + " is damaged");
        return std::nullopt;
    }
    OpenDocumentRecord record;
    record.kind = (*lines)[0] == "TIF" ? CDocumentJob::kTif : CDocumentJob::kPdf;
    record.documentPath = (*lines)[1];
    record.pages = PagesLeft(lines->begin() + 2, lines->end());
    if (record.pages.empty()) return std::nullopt;
    return record;
}

void RemoveDocumentJournal(const fs::path& journal) {
    std::error_code error;
    fs::remove(journal, error);
}

fs::path MergeJournalPath(const fs::path& settingsPath) {
    return fs::path(settingsPath.string() + ".open-merge");
}

bool WriteMergeJournal(const fs::path& journal, const OpenMergeRecord& record) {
    std::vector<std::string> lines{record.basePath};
    lines.insert(lines.end(), record.pages.begin(), record.pages.end());
    return WriteLines(journal, kMergeHeader, lines);
}

std::optional<OpenMergeRecord> ReadMergeJournal(const fs::path& journal) {
    const std::optional<std::vector<std::string>> lines = ReadLines(journal, kMergeHeader);
    if (!lines || lines->empty() || lines->front().empty()) return std::nullopt;
    OpenMergeRecord record;
    record.basePath = lines->front();
    record.pages = PagesLeft(lines->begin() + 1, lines->end());
    if (record.pages.empty()) return std::nullopt;
    return record;
}

}  // namespace velmora
