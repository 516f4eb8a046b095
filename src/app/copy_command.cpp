/*
 * Runs a copy through the shared capture pipeline, handing it an outputs object whose only
 * override sends each printed page file to the station printer. RunCopyCommand performs the whole
 * capture; FinishCopy completes work that already ran elsewhere. Both build the outputs on the
 * stack for one call.
 */
#include "app/copy_command.h"

#include "app/station_printer.h"

namespace velmora {

namespace {

// A copy feeds nothing but the printer.
class CPrintingOutputs : public ICaptureOutputs {
public:
    explicit CPrintingOutputs(CStationPrinter& printer) : m_printer(printer) {}

    bool PrintImageFile(const SystemSettings& settings, const std::string& path,
                        const std::string& title) override {
        return m_printer.PrintImageFile(settings, path, title);
    }

private:
    CStationPrinter& m_printer;
};

}  // namespace

CaptureOutcome RunCopyCommand(SystemSettings& live, const CameraSet& cameras,
                              ICapturePrompts& prompts, CStationPrinter& printer) {
    // The outputs hold only a reference to `printer` and die when this call returns, so nothing
    // keeps the printer afterwards.
    CPrintingOutputs outputs(printer);
    return RunCaptureCommand(CaptureKind::kCopy, live, cameras, prompts, outputs);
}

CaptureOutcome FinishCopy(SystemSettings& live, const CaptureRequest& request, CaptureWork work,
                          ICapturePrompts& prompts, CStationPrinter& printer) {
    CPrintingOutputs outputs(printer);
    return FinishCapture(live, request, std::move(work), outputs, prompts);
}

}  // namespace velmora
