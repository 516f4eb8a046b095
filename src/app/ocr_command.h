#pragma once

#include <functional>
#include <string>

#include "app/ocr_progress_dialog.h"
#include "capture/capture_interfaces.h"
#include "output/system_settings.h"
#include "recognition/recognition_job.h"

class QWidget;

namespace velmora {

class CCaptureDevice;

// What the recognition command did.
struct OcrCommandResult {
    bool ran = false;  // a name was made and the job's window shown
    RecognitionStatus status = RecognitionStatus::kIdle;
    // The document written (".doc", or the ".txt" beside it) when status is
    // kRecognized; the window lists it and raises the running number then.
    std::string outputPath;
};

// Shows the job's window and returns when it has closed; the default runs it
// modally (exec). Tests drive the window themselves.
using OcrDialogRunner = std::function<void(COCRProgressDlg& dialog)>;

// The station's "文字识别": plays the shutter sound when SOUND/Play is on,
// makes the next output name (nothing when the free-name prompt is
// cancelled), takes the document camera's newest frame, prepares the page
// for recognition (RecognitionPage; the whole frame when it finds none),
// and runs the recognition job behind its progress window, the document
// named after the output name with ".doc". `live` carries the naming
// inputs and the crop rectangle as for a capture; it is not changed.
OcrCommandResult RunOcrCommand(QWidget* parent, const SystemSettings& live,
                               CCaptureDevice& documentCamera, ICapturePrompts& prompts,
                               const OcrDialogRunner& runDialog = {},
                               WordDocumentWriter writer = WriteWordDocument,
                               DocumentOpener opener = OpenWithDesktop);

}  // namespace velmora
