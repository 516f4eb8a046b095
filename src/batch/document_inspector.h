#pragma once

#include <array>

#include <opencv2/core.hpp>

#include "capture/document_detector.h"

namespace velmora {

// What one look at the scene found.
enum class InspectVerdict {
    kNewDocument,  // a document arrived and has lain still for two looks: take it
    kNoDocument,   // nothing on the desk
    kOldDocument,  // the document under the camera has been taken already
    kChanging,     // the scene is still moving: say nothing
};

// The smart mode's judgement over the last three reduced frames. A page is
// taken when the current frame differs from the frame three looks back but
// matches the frame two looks back, so one change of document gives exactly
// one capture: on the next look the frame three back already shows the new
// page. Empty history entries never match, so the first two looks after a
// start can never capture and a page already lying still is taken on the
// third.
class CDocumentInspector {
public:
    // `params` are the presence test's detector parameters: the settings'
    // (DetectorParamsOf), so that a site keeping the rules alone has them in
    // smart shooting too.
    explicit CDocumentInspector(const DetectorParams& params = {}) : m_params(params) {}

    // Judges a reduced frame (ReduceForInspection; empty when the camera has
    // no frame yet) and moves it into the history.
    InspectVerdict Inspect(cv::Mat reduced);

    // Forgets every frame, as at a new start.
    void Reset() { m_history = {}; }

private:
    DetectorParams m_params;
    // Oldest first: three, two and one look back.
    std::array<cv::Mat, 3> m_history;
};

}  // namespace velmora
