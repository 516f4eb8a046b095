#pragma once

#include <optional>
#include <string>

#include "output/document_job.h"
#include "output/system_settings.h"

namespace velmora {

// What a capture asks of the person at the station: the shutter sound, a
// message, a free file name. The window shows sound, boxes and its dialog;
// the command line writes messages to standard error and takes the name from
// its arguments. Called on the owner's thread only. Every method has a
// harmless default.
class ICapturePrompts {
public:
    virtual ~ICapturePrompts() = default;

    virtual void PlayCaptureSound() {}
    virtual void ShowMessage(const std::string& /*message*/) {}
    // The free-name prompt; nullopt means cancelled.
    virtual std::optional<std::string> PromptFreeName() { return std::nullopt; }
};

// Where finished captures go beyond their files: the merge of two pages, the
// open PDF or multi-page TIF document, the recent-captures strip, the
// printer. Called on the owner's thread only. Every method has a harmless
// default, so an owner implements only what it offers (CCaptureCollector
// implements the merge and the document).
class ICaptureOutputs {
public:
    virtual ~ICaptureOutputs() = default;

    virtual bool IsMergeOpen() { return false; }
    virtual void OpenMerge(const SystemSettings& /*settings*/, const std::string& /*baseName*/) {}
    virtual void AddToMerge(const std::string& /*path*/) {}

    virtual bool IsDocumentOpen() { return false; }
    virtual void OpenDocument(CDocumentJob::Kind /*kind*/, const SystemSettings& /*settings*/,
                              const std::string& /*documentPath*/) {}
    virtual void AddToDocument(const std::string& /*path*/) {}

    // A finished file for the recent-captures strip; for a document, the
    // path of its first page image too.
    virtual void AddRecentCapture(const std::string& /*path*/,
                                  const std::string& /*firstPagePath*/ = "") {}

    // Prints one image file as a job called `title` in the print queue;
    // false when it was not printed.
    virtual bool PrintImageFile(const SystemSettings& /*settings*/, const std::string& /*path*/,
                                const std::string& /*title*/) {
        return false;
    }
};

}  // namespace velmora
