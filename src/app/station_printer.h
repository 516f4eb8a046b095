#pragma once

#include <functional>
#include <string>

#include <QString>

#include "output/system_settings.h"

class QWidget;

namespace velmora {

class PrintModule;

// Printing for the station's commands (the copy, the merge window's "打印"):
// each file is one print command with its own print module, a copy of the
// settings, the printer dialog owned by the window and "打印失败" in a
// message box when the operator cancels it. Runs on the UI thread and blocks
// it while the job is built, like every print of the station.
class CStationPrinter {
public:
    explicit CStationPrinter(QWidget* owner) : m_owner(owner) {}

    // Prints on this printer without asking (unattended stations, tests);
    // empty asks the operator each time again.
    void SetPresetPrinter(const QString& name) { m_presetPrinter = name; }
    // Where the print log goes; by default the program's diagnostic log.
    void SetLogPath(std::string path) { m_logPath = std::move(path); }

    // One image file on one sheet at true scale or fitted, centred. False
    // when the dialog was cancelled or failed or the file could not be read.
    // The print queue names the job `title` (empty: the file's name).
    bool PrintImageFile(const SystemSettings& settings, const std::string& path,
                        const std::string& title = {});

    // One print command of another kind (the merge window's pair): `print`
    // gets a fresh print module on this printer and says whether it printed.
    bool Print(const std::function<bool(PrintModule&)>& print);

    // How many print commands reported failure (shown or not).
    int Failures() const { return m_failures; }

private:
    QWidget* m_owner;
    QString m_presetPrinter;
    std::string m_logPath;
    int m_failures = 0;
};

}  // namespace velmora
