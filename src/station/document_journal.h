#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "output/document_job.h"

namespace velmora {

// The open PDF or multi-page TIF document as it stands, kept on disk beside
// the settings file while the document is open. A station that ends without
// writing its document (a power cut, a killed process) finds it at the next
// start and offers the pages again instead of leaving them as loose
// temporary files.
struct OpenDocumentRecord {
    CDocumentJob::Kind kind = CDocumentJob::kPdf;
    std::string documentPath;
    std::vector<std::string> pages;  // in document order

    bool operator==(const OpenDocumentRecord&) const = default;
};

// The journal that belongs to a settings file: "Sys.ini" gives
// "Sys.ini.open-document", so two stations with their own settings files
// never take each other's documents.
std::filesystem::path DocumentJournalPath(const std::filesystem::path& settingsPath);

// Replaces the journal atomically. False when it could not be written.
bool WriteDocumentJournal(const std::filesystem::path& journal, const OpenDocumentRecord& record);

// The interrupted document, with the pages that are still on disk; nullopt
// when there is no journal, it is damaged, or none of its pages is left.
std::optional<OpenDocumentRecord> ReadDocumentJournal(const std::filesystem::path& journal);

// The document was written or given up: nothing to recover. (Removes a
// merge's journal too.)
void RemoveDocumentJournal(const std::filesystem::path& journal);

// The pages of an open merge waiting for their pair, kept the same way in
// "Sys.ini.open-merge", so that a station closed or stopped before the pair
// was complete offers them again at the next start.
struct OpenMergeRecord {
    std::string basePath;            // where the merged file goes (no extension)
    std::vector<std::string> pages;  // first, then second

    bool operator==(const OpenMergeRecord&) const = default;
};

std::filesystem::path MergeJournalPath(const std::filesystem::path& settingsPath);
bool WriteMergeJournal(const std::filesystem::path& journal, const OpenMergeRecord& record);
// The merge with the pages still on disk; nullopt when there is none left.
std::optional<OpenMergeRecord> ReadMergeJournal(const std::filesystem::path& journal);

}  // namespace velmora
