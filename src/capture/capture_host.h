#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "output/system_settings.h"

namespace velmora {

// What the capture commands need from the window (or the command line) that
// runs them: its cameras, its sound and messages, and the long-lived
// collectors a capture may feed (the merge session, the open document, the
// recent-captures strip, the printer). Every method has a harmless default,
// so a host implements only what it offers.
class ICaptureHost {
public:
    virtual ~ICaptureHost() = default;

    // True when a document camera object exists.
    virtual bool HasDocumentCamera() = 0;
    // The processed pages of the newest frame(s) of the active camera mode.
    virtual std::vector<cv::Mat> GrabPages(const SystemSettings& live) = 0;

    virtual void PlayCaptureSound() {}
    virtual void ShowMessage(const std::string& /*message*/) {}
    // The free-name prompt; nullopt means cancelled.
    virtual std::optional<std::string> PromptFreeName() { return std::nullopt; }

    // The merge session (two pages merged side by side or one above the other).
    virtual bool IsMergeOpen() { return false; }
    virtual void OpenMerge(const SystemSettings& /*settings*/, const std::string& /*baseName*/) {}
    virtual void AddToMerge(const std::string& /*path*/) {}

    // The open PDF (kind 0) or multi-page TIF (kind 1) document.
    virtual bool IsDocumentOpen() { return false; }
    virtual void OpenDocument(int /*kind*/, const SystemSettings& /*settings*/,
                              const std::string& /*documentPath*/) {}
    virtual void AddToDocument(const std::string& /*path*/) {}

    // A finished file for the recent-captures strip; for a document, the
    // path of its first page image too.
    virtual void AddRecentCapture(const std::string& /*path*/,
                                  const std::string& /*firstPagePath*/ = "") {}

    // Prints one image file; false when it was not printed.
    virtual bool PrintImageFile(const SystemSettings& /*settings*/, const std::string& /*path*/) {
        return false;
    }
};

}  // namespace velmora
