/*
 * Drives printing through an IPrinter. PrintModule reads one image file, asks the printer for its
 * sheet, and lets the layout functions choose true scale or fit-to-page and whether to make a
 * quarter turn. It then draws the image once for each copy the program makes. Each step is written
 * to the module's diagnostic log. PrintPages sends a list of pages through the same module by
 * writing each page in turn to one temporary path, printing it and deleting it.
 */
#include "output/print_job.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <opencv2/core.hpp>

#include "output/image_file.h"
#include "output/image_writer.h"

namespace velmora {

namespace {

// Formats printf-style into a 256-byte buffer; snprintf cuts longer output short, so a long log
// line is truncated rather than overrunning.
std::string Format(const char* format, auto... values) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

}  // namespace

std::string DefaultPrintLogPath() { return DiagnosticLog().File().string(); }

PrintModule::PrintModule(IPrinter& printer, std::string logPath, MessageSink showMessage)
    : m_printer(printer), m_showMessage(std::move(showMessage)) {
    m_log.SetFile(std::move(logPath));
    m_log.SetTimeStamp(true);
    m_log.Enable(true);  // deletes the lines of the previous print command
}

void PrintModule::Log(const std::string& message) { m_log.Write(message); }

bool PrintModule::PrintImageFile(const std::string& path, const std::string& title) {
    // A hidden file's name would make a hidden job (and a hidden file where
    // the queue prints to files): its leading dots go.
    std::string jobTitle = title.empty() ? std::filesystem::path(path).filename().string() : title;
    // Strips every leading dot, so "..scan.png" becomes "scan.png". A name made only of dots
    // becomes empty and falls to the fixed title on the next line.
    jobTitle.erase(0, jobTitle.find_first_not_of('.'));
    if (jobTitle.empty()) jobTitle = "Velmora";
    // The dialog comes before the file is read, so a cancelled dialog reports failure even when
    // the file is also missing.
    if (!m_printer.ChoosePrinter()) {
        ShowMessage(m_showMessage, "打印失败");
        return false;
    }
    // Read once; every copy below draws this same image.
    const cv::Mat image = ReadImageFile(path, ImageReadMode::kColor);
    // At least one pass, even when the printer reports 0 or a negative count.
    const int copies = std::max(m_printer.Copies(), 1);
    for (int copy = 0; copy < copies; ++copy) {
        // Drawing goes ahead even when the job did not start; such a job is aborted at the end of
        // the pass instead of ended.
        const bool started = m_printer.StartDocument(jobTitle);
        Log(Format("开始打印任务状态：%d", started ? 1 : 0));
        // Checked only after StartDocument, so an unreadable file still opens a job and aborts it,
        // and the function returns on the first copy.
        if (image.empty()) {
            // Nothing to put on the sheet: the job is dropped, not printed blank.
            m_printer.AbortDocument();
            Log("打印任务中断");
            return false;
        }
        const PrinterPage page = m_printer.Page();
        Log(Format("Print模块pPpPicture:H=%d,W=%d", image.rows, image.cols));
        Log(Format("Print模块hBitmap:%X",
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(image.data))));
        Log(Format("Print模块bitmap:H=%d,W=%d", image.rows, image.cols));
        // Logged only, never used for drawing. For example, a 4800-pixel-wide sheet and a
        // 2400-column image give 2.0.
        const double scale = static_cast<double>(page.width) / image.cols;
        Log(Format("Print模块pPpPicture:dScale=%f,nScaledHeight=%d", scale,
                   static_cast<int>(image.rows * scale)));
        if (TurnForTrueScale(m_settings, image.cols, image.rows, page)) {
            // A page wider than the sheet is turned to the sheet's
            // orientation: printed at its true size, not cut at the sides.
            cv::Mat turned;
            cv::rotate(image, turned, cv::ROTATE_90_CLOCKWISE);
            // The resolutions are swapped to match the turned image, whose columns were rows: 300
            // x 200 dpi becomes 200 x 300.
            SystemSettings settings = m_settings;
            std::swap(settings.xDpi, settings.yDpi);
            Log("Print模块: turned a quarter to the sheet's orientation");
            m_printer.DrawImage(turned, PrintDestination(settings, turned.cols, turned.rows, page));
        } else {
            m_printer.DrawImage(image, PrintDestination(m_settings, image.cols, image.rows, page));
        }
        if (started) {
            m_printer.EndDocument();
            Log("打印任务结束");
        } else {
            m_printer.AbortDocument();
            Log("打印任务中断");
        }
    }
    return true;
}

int PrintPages(PrintModule& module, const std::vector<cv::Mat>& pages, const std::string& tempPath,
               const std::string& title) {
    int printed = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string pageTitle = pages.size() > 1 ? title + " " + std::to_string(i + 1) + "/" +
                                                             std::to_string(pages.size())
                                                       : title;
        // A page that fails to write is neither printed nor counted. The temporary file is still
        // removed, and the error_code overload keeps a missing file from throwing.
        if (WriteWithCodec(tempPath, pages[i]) && module.PrintImageFile(tempPath, pageTitle))
            ++printed;
        std::error_code error;
        std::filesystem::remove(tempPath, error);
    }
    return printed;
}

}  // namespace velmora
