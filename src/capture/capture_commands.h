#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/temp_file.h"
#include "capture/capture_interfaces.h"
#include "capture/grab_pages.h"
#include "output/system_settings.h"

namespace velmora {

// The three capture commands of the station.
enum class CaptureKind {
    kCapture,       // "拍摄": save under the naming scheme, feed merge or document
    kCaptureAsPdf,  // "拍摄为PDF": each page becomes a one-page PDF (or goes into the open PDF)
    kCopy,          // "复       印": print every page, keep no file
};

// One command as given on the owner's thread: everything the work needs,
// copied, so that the work touches nothing shared.
struct CaptureRequest {
    CaptureKind kind = CaptureKind::kCapture;
    SystemSettings settings;  // the live settings at the command, naming inputs included
    std::string basePath;     // where the pages go (no extension); empty for the copy
    FrameSnapshot frames;
    // The running number taken from the settings file for this command (not
    // for the copy); settings.index holds it. None when the file takes no
    // claims: the command counts on the live number alone.
    std::optional<RunningNumberClaim> claim;
};

// What the work did: the files it wrote and what the owner still has to
// show or pass on.
struct CaptureWork {
    size_t pageCount = 0;                   // pages the processing produced
    std::vector<std::string> savedPaths;    // page files written, in page order
    std::vector<std::string> failures;      // pages not written: "NAME: reason"
    std::vector<std::string> outputPaths;   // capture as PDF: the PDFs (a page whose
                                            // conversion failed stays as its image)
    std::vector<std::string> barcodeNames;  // barcode contents usable as names
    std::vector<std::string> messages;      // to show, in order, when the capture finishes
    std::vector<std::unique_ptr<TempFile>> printFiles;  // copy: one image per page,
                                                        // removed when the work goes away
};

// How a command ended, for the views to put in the operator's words.
enum class CaptureEnd {
    kDone,        // the pages went where the settings send them
    kNoCamera,    // no document camera: nothing was taken
    kNoName,      // no name to save under: cancelled, or the naming settings give none
    kNoPage,      // the frame gave no page (no picture yet, no crop rectangle drawn)
    kNotWritten,  // pages were made but none reached the disk (see failures)
};

// What one command did, for the caller to show or test.
struct CaptureOutcome {
    CaptureEnd end = CaptureEnd::kDone;
    std::vector<std::string> savedPaths;   // page files written, in page order
    std::vector<std::string> failures;     // pages not written: "NAME: reason"
    std::vector<std::string> outputPaths;  // what the operator gets (PDFs for capture-as-PDF)
    size_t pageCount = 0;                  // pages the capture produced
    bool indexRaised = false;              // the running number went up
};

// Owner's thread, first step of a command: without a document camera, or
// when the operator cancels the free name, nothing (nullopt). Plays the
// shutter sound when SOUND/Play is on, makes the base path (the naming
// scheme's name when the pages are kept as they are, a temporary name when
// they go on into a merge or a document) and then takes the cameras' frames,
// a cheap copy. The caller copies the naming inputs into `live` before.
// Except for the copy, the running number is claimed from the settings file
// first (ClaimRunningNumber), so that runs beside this one never name a
// capture with the same number; FinishCapture keeps or gives it back.
// `why`, when given, receives the reason of a nullopt.
std::optional<CaptureRequest> BeginCapture(CaptureKind kind, const SystemSettings& live,
                                           const CameraSet& cameras, ICapturePrompts& prompts,
                                           CaptureEnd* why = nullptr);

// Any thread: processes the frames and writes the files (barcode step, page
// files, one-page PDFs, the copy's print images). Reads nothing but the
// request and shares nothing, so it may run on a worker while the owner's
// thread stays free.
CaptureWork DoCaptureWork(const CaptureRequest& request);

// Owner's thread, last step: shows the work's messages, feeds the merge, the
// document, the recent captures or the printer, and raises IMAGE/INDEX of
// `live` when pages were produced (not for the copy): past the claimed
// number when there is one. A claim whose command raised nothing is given
// back.
CaptureOutcome FinishCapture(SystemSettings& live, const CaptureRequest& request, CaptureWork work,
                             ICaptureOutputs& outputs, ICapturePrompts& prompts);

// The three steps of one command on the calling thread.
CaptureOutcome RunCaptureCommand(CaptureKind kind, SystemSettings& live, const CameraSet& cameras,
                                 ICapturePrompts& prompts, ICaptureOutputs& outputs);

}  // namespace velmora
