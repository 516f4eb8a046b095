/*
 * Runs each print command on a fresh Qt printer and print module, so no printer choice or module
 * state carries over from one command to the next.
 */
#include "app/station_printer.h"

#include "app/library_messages.h"
#include "app/qt_printer.h"
#include "output/print_job.h"

namespace velmora {

bool CStationPrinter::PrintImageFile(const SystemSettings& settings, const std::string& path,
                                     const std::string& title) {
    return Print([&](PrintModule& module) {
        module.SetSettings(settings);
        return module.PrintImageFile(path, title);
    });
}

bool CStationPrinter::Print(const std::function<bool(PrintModule&)>& print) {
    CQtPrinter printer(m_owner, m_presetPrinter);
    // An empty log path falls back to the default print log.
    PrintModule module(
        printer, m_logPath.empty() ? DefaultPrintLogPath() : m_logPath,
        [this](const std::string& message) { ShowLibraryMessage(m_owner, message); });
    const bool printed = print(module);
    // Every false result counts, whatever caused it.
    if (!printed) ++m_failures;
    return printed;
}

}  // namespace velmora
