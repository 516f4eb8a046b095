/*
 * Judges each reduced frame against the frames two and three looks back, then shifts it into the
 * history.
 */
#include "batch/document_inspector.h"

#include "batch/frame_inspection.h"

namespace velmora {

InspectVerdict CDocumentInspector::Inspect(cv::Mat reduced) {
    const bool present = HasDocument(reduced, m_params);
    const bool sameOld = IsSimilarFrame(m_history[0], reduced);
    const bool sameRecent = IsSimilarFrame(m_history[1], reduced);
    // The shift happens before any early return, so a frame without a document still enters the
    // history.
    m_history[0] = std::move(m_history[1]);
    m_history[1] = std::move(m_history[2]);
    m_history[2] = std::move(reduced);

    if (!present) return InspectVerdict::kNoDocument;
    if (sameRecent) return sameOld ? InspectVerdict::kOldDocument : InspectVerdict::kNewDocument;
    return InspectVerdict::kChanging;
}

}  // namespace velmora
