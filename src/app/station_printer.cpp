#include "app/station_printer.h"

#include "app/library_messages.h"
#include "app/qt_printer.h"
#include "output/print_job.h"

namespace velmora {

bool CStationPrinter::PrintImageFile(const SystemSettings& settings, const std::string& path) {
    CQtPrinter printer(m_owner, m_presetPrinter);
    PrintModule module(
        printer, m_logPath.empty() ? DefaultPrintLogPath() : m_logPath,
        [this](const std::string& message) { ShowLibraryMessage(m_owner, message); });
    module.SetSettings(settings);
    const bool printed = module.PrintImageFile(path);
    if (!printed) ++m_failures;
    return printed;
}

}  // namespace velmora
