#pragma once

#include <string>
#include <vector>

#include "capture/capture_host.h"
#include "output/system_settings.h"

namespace velmora {

// What one command did, for the caller to show or test.
struct CaptureOutcome {
    std::vector<std::string> savedPaths;   // page files written, in page order
    std::vector<std::string> outputPaths;  // what the operator gets (PDFs for capture-as-PDF)
    size_t pageCount = 0;                  // pages the capture produced
    bool indexRaised = false;              // the running number went up
};

// "拍摄": capture, save under the naming scheme and feed the merge session,
// the open document or the recent captures. Raises IMAGE/INDEX of `live`
// when pages were produced.
CaptureOutcome RunCaptureCommand(SystemSettings& live, ICaptureHost& host);

// "拍摄为PDF": as the capture, then each saved page becomes a one-page PDF
// beside it (or goes into the open PDF document when that mode is on).
CaptureOutcome RunCaptureAsPdfCommand(SystemSettings& live, ICaptureHost& host);

// "复       印": capture and print every page, leaving no file behind.
CaptureOutcome RunCopyCommand(SystemSettings& live, ICaptureHost& host);

}  // namespace velmora
