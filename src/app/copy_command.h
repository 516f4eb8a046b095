#pragma once

#include "capture/capture_commands.h"

namespace velmora {

class CStationPrinter;

// "复       印" (button and letter p): captures and processes the current
// frame like a capture and prints every page, one print command each; no
// file is kept and the running number stays. The caller syncs the naming
// controls into `live` first.
CaptureOutcome RunCopyCommand(SystemSettings& live, const CameraSet& cameras,
                              ICapturePrompts& prompts, CStationPrinter& printer);

// The last step of a copy whose work ran elsewhere (on the capture queue):
// prints the pages the work wrote.
CaptureOutcome FinishCopy(SystemSettings& live, const CaptureRequest& request, CaptureWork work,
                          ICapturePrompts& prompts, CStationPrinter& printer);

}  // namespace velmora
