#pragma once

#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "output/system_settings.h"

namespace velmora {

// A PDF or multi-page TIF document being gathered, page file by page file,
// until the operator writes it or gives up. The page-list window drives it;
// the model knows nothing of windows: it holds the pages, their order, the
// four thumbnail slots' view onto them, and the rule for the source files.
class CDocumentJob {
public:
    enum Kind { kPdf = 0, kTif = 1 };
    static constexpr int kSlotCount = 4;

    // `settings` is the job's own copy, taken when the document is opened;
    // its colour mode is recorded for every page of a TIF job. `clash` says
    // what the first write does to a file of the document's name: a new
    // document of the capture commands never replaces one (it takes the next
    // free name), a document the caller named may. Later writes of the same
    // job rebuild the file the first one made.
    CDocumentJob(std::string documentPath, Kind kind, const SystemSettings& settings,
                 NameClash clash = NameClash::kNextFreeName);

    // The document's path; after a write, the name it actually took.
    const std::string& DocumentPath() const { return m_documentPath; }
    Kind GetKind() const { return m_kind; }
    const std::vector<std::string>& Pages() const { return m_pages; }
    const std::vector<ColorMode>& ColourTypes() const { return m_colourTypes; }
    const SystemSettings& Settings() const { return m_settings; }

    // Appends a page file; a path already listed is ignored (false). Shows
    // the last pages.
    bool AppendPage(const std::string& path);

    // Deletes the page's file from disk at once and removes it from the list.
    bool DeletePage(int pageIndex);

    // Moves the page at `pageIndex` so that it becomes the `position`-th page
    // (counted from 1) of the list. False when nothing moved.
    bool MovePage(int pageIndex, int position);

    // Writes the document (PDF: every page; TIF: JPEG or Group 4 pages with
    // the copy's resolution and quality; a multi-page TIF gives all its
    // pages). True only when the document on disk holds every listed page,
    // read back from the disk; an empty job writes nothing and fails, and a
    // failed write leaves a file of that name as it was. Failure() says why.
    bool WriteDocument();
    const std::string& Failure() const { return m_failure; }

    // Ends the job. The listed page files are deleted only when the document
    // was written and verified completely and the settings copy does not keep
    // sources (OTHER/SRC false); in every other case every page stays on
    // disk. Returns the number of files deleted.
    int Discard();

    // The thumbnail slots. ShowPagesFrom(-1) shows the last pages (slot 3 =
    // last page when there are more pages than slots).
    void ShowPagesFrom(int firstPage);
    // Page index shown in a slot, or -1 for an empty slot.
    int SlotPage(int slot) const;
    // "上一张" and "下一张": one page back or forward when the pages do not
    // all fit into the slots. False when the view did not change.
    bool ShowPrevious();
    bool ShowNext();

private:
    std::string m_documentPath;
    Kind m_kind;
    SystemSettings m_settings;
    std::vector<std::string> m_pages;
    std::vector<ColorMode> m_colourTypes;  // TIF jobs: one per page, parallel to m_pages
    int m_firstShown = 0;                  // page index shown in slot 0
    bool m_written = false;                // the last WriteDocument wrote every page
    NameClash m_clash;                     // for the next write: replace, or take a free name
    std::string m_failure;
};

}  // namespace velmora
