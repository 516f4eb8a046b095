#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "base/log.h"
#include "base/message_sink.h"
#include "output/print_layout.h"
#include "output/system_settings.h"

namespace velmora {

// The platform's printer, one document at a time. The desktop program
// implements it with Qt Print Support; tests implement it in memory.
class IPrinter {
public:
    virtual ~IPrinter() = default;

    // The print dialog: page range 1 to 1, one copy, no selection. False when
    // the operator cancelled or the dialog failed.
    virtual bool ChoosePrinter() = 0;
    // Copies to print by the program itself (normally 1: the driver makes
    // the copies).
    virtual int Copies() const = 0;
    // The chosen printer's sheet.
    virtual PrinterPage Page() const = 0;
    // Starts a print job named `name`; false when it could not start.
    virtual bool StartDocument(const std::string& name) = 0;
    // Stretches the whole image into `destination` (device pixels).
    virtual void DrawImage(const cv::Mat& image, const PrintRect& destination) = 0;
    virtual void EndDocument() = 0;
    virtual void AbortDocument() = 0;
};

// Where the print module logs by default: the program's diagnostic log
// ("log.log" in the program's data folder, or $VELMORA_LOG), never the
// working folder. Empty when that log is turned off.
std::string DefaultPrintLogPath();

// One print command: a settings copy, the printer, and the diagnostic log
// "log.log", emptied when the module is made so that it holds the lines of
// the last print command only.
class PrintModule {
public:
    explicit PrintModule(IPrinter& printer, std::string logPath = DefaultPrintLogPath(),
                         MessageSink showMessage = {});

    // The copy the module works with (PRINT/TYPE, XDPI, YDPI, current camera).
    void SetSettings(const SystemSettings& settings) { m_settings = settings; }
    const SystemSettings& Settings() const { return m_settings; }

    // Prints one image file on one sheet, centred, at true scale or fitted to
    // the page. False when the printer dialog was cancelled or failed ("打印
    // 失败" is shown) or the file could not be loaded. The print queue shows
    // the job as `title`, or as the file's name when that is empty: never
    // as a path, which may be a hidden temporary file's.
    bool PrintImageFile(const std::string& path, const std::string& title = {});

private:
    void Log(const std::string& message);

    IPrinter& m_printer;
    CLog m_log;
    MessageSink m_showMessage;
    SystemSettings m_settings;
};

// The copy command's printing: every page is written to `tempPath` (whose
// extension picks the codec), printed as one job, and the file is deleted
// again, also when printing failed. Returns the number of pages printed.
int PrintPages(PrintModule& module, const std::vector<cv::Mat>& pages, const std::string& tempPath,
               const std::string& title);

}  // namespace velmora
