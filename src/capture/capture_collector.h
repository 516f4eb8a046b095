#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    // How the merge takes its pages. In the window the operator confirms the
    // pair, and a third page replaces the older of the two until then. Where
    // nobody confirms (the command line), each pair is merged as soon as it
    // is complete, in capture order, so that no page is dropped.
    enum class MergePairing { kWindow, kPairsInOrder };

    explicit CCaptureCollector(MergePairing pairing = MergePairing::kWindow) : m_pairing(pairing) {}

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

    // With kPairsInOrder: the merged files written since the last call, and
    // the reasons of the pairs that could not be merged (their pages stay).
    std::vector<std::string> TakeMerged() { return std::exchange(m_merged, {}); }
    std::vector<std::string> TakeFailures() { return std::exchange(m_failures, {}); }

private:
    MergePairing m_pairing;
    std::vector<std::string> m_merged;
    std::vector<std::string> m_failures;
    std::optional<CMergeSession> m_merge;
    std::optional<CDocumentJob> m_document;
};

}  // namespace velmora
