#pragma once

#include <optional>
#include <string>

#include "base/message_sink.h"
#include "capture/capture_interfaces.h"
#include "output/document_job.h"
#include "output/merge_session.h"

namespace velmora {

// The merge and the PDF or multi-page TIF document that the captures of a
// session gather into, opened by the first capture that needs them. The
// window's merge and page-list dialogs show what this holds; the command line
// finishes it at the end of a run. Owner's thread only.
class CCaptureCollector : public ICaptureOutputs {
public:
    bool IsMergeOpen() override { return m_merge.has_value(); }
    void OpenMerge(const SystemSettings& settings, const std::string& baseName) override;
    void AddToMerge(const std::string& path) override;

    bool IsDocumentOpen() override { return m_document.has_value(); }
    void OpenDocument(CDocumentJob::Kind kind, const SystemSettings& settings,
                      const std::string& documentPath) override;
    void AddToDocument(const std::string& path) override;

    // The open merge or document, for the windows that show them; null when
    // none is open.
    CMergeSession* Merge() { return m_merge ? &*m_merge : nullptr; }
    CDocumentJob* Document() { return m_document ? &*m_document : nullptr; }

    // Forgets the merge or the document without writing it (its window was
    // closed). The files already captured stay on disk.
    void CloseMerge() { m_merge.reset(); }
    void CloseDocument() { m_document.reset(); }

    // Writes what was gathered, as the operator's "合并图像" or "确定" would:
    // the document (then ended by its source-file rule) or the merged pair.
    // Returns the file written, "" when nothing was open, nullopt when the
    // writing failed (every page file is then kept). Both are closed after.
    std::optional<std::string> Finish(const MessageSink& showMessage);

private:
    std::optional<CMergeSession> m_merge;
    std::optional<CDocumentJob> m_document;
};

}  // namespace velmora
