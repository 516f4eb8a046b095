/*
 * Holds at most one merge session and one document job. The Open calls create them, and the Add
 * calls feed them; an Add call is ignored while nothing is open. With kPairsInOrder, each pair is
 * confirmed as soon as both slots are filled, and the result goes to m_merged or m_failures.
 * Finish writes whatever is still open, then closes it.
 */
#include "capture/capture_collector.h"

namespace velmora {

void CCaptureCollector::OpenMerge(const SystemSettings& settings, const std::string& baseName) {
    // emplace replaces any merge already open, without confirming it.
    m_merge.emplace(settings, baseName);
}

void CCaptureCollector::AddToMerge(const std::string& path) {
    if (!m_merge) return;
    m_merge->AddImage(path);
    // In window pairing, or while one slot is still empty, the pages wait for the operator.
    if (m_pairing != MergePairing::kPairsInOrder || m_merge->Slot(0).empty() ||
        m_merge->Slot(1).empty()) {
        return;
    }
    // Confirm gets an empty message sink here, so nothing is shown; only the outcome picks the
    // list that records the pair.
    if (m_merge->Confirm({}) == CMergeSession::Outcome::kMerged) {
        m_merged.push_back(m_merge->MergedPath());
    } else {
        m_failures.push_back(m_merge->FirstFile() + " and " + m_merge->SecondFile() + ": " +
                             m_merge->Failure());
    }
    // Closing the session makes IsMergeOpen false, so the next capture opens a new merge under a
    // new name.
    m_merge.reset();
}

void CCaptureCollector::OpenDocument(CDocumentJob::Kind kind, const SystemSettings& settings,
                                     const std::string& documentPath) {
    m_document.emplace(documentPath, kind, settings);
}

void CCaptureCollector::AddToDocument(const std::string& path) {
    if (m_document) m_document->AppendPage(path);
}

std::optional<std::string> CCaptureCollector::Finish(const MessageSink& showMessage) {
    // Stays "" when neither a document nor a merge is open.
    std::optional<std::string> result = "";
    if (m_document) {
        const bool written = m_document->WriteDocument();
        const std::string path = m_document->DocumentPath();
        if (!written) m_failures.push_back(m_document->Failure());
        m_document->Discard();
        m_document.reset();
        if (!written) {
            result = std::nullopt;
        } else {
            result = path;
        }
    }
    if (m_merge) {
        // Here the caller's sink is passed, so the merge's messages reach the operator.
        const CMergeSession::Outcome outcome = m_merge->Confirm(showMessage);
        const std::string path = m_merge->MergedPath();
        if (outcome == CMergeSession::Outcome::kFailed) m_failures.push_back(m_merge->Failure());
        m_merge.reset();
        // Any outcome but kMerged makes the whole result nullopt, even after a written document. A
        // merged pair replaces a written document's path: for example, with a.pdf written and the
        // pair merged into b, the result is b.
        if (outcome != CMergeSession::Outcome::kMerged)
            result = std::nullopt;
        else if (result)
            result = path;
    }
    return result;
}

}  // namespace velmora
