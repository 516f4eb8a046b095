// velmora: the desktop station. Starts the main window on the document
// camera (or the virtual camera when asked), and ends cleanly on the exit
// button, the window's close, SIGTERM, SIGINT, SIGHUP or the end of the
// desktop session: cameras stopped and joined, Sys.ini saved.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <QApplication>
#include <QSessionManager>

#include "app/main_window.h"
#include "app/signal_relay.h"
#include "app/translation.h"
#include "output/ini_file.h"
#include "output/settings_location.h"
#include "station/station_options.h"

namespace {

// Qt aborts the process when it finds no display; a plain message is what
// someone starting the station from a text console should get.
bool HaveDisplay() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

bool AsksForHelp(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Help needs no window system.
    if (AsksForHelp(argc, argv)) {
        std::fputs(velmora::kStationUsage, stdout);
        return 0;
    }
    if (!HaveDisplay()) {
        std::fputs(
            "velmora: no display to open the window on; velmora-cli runs the same "
            "captures from the command line\n",
            stderr);
        return 1;
    }
    QApplication application(argc, argv);
    std::vector<std::string> arguments;
    for (const QString& argument : QApplication::arguments().mid(1))
        arguments.push_back(argument.toStdString());
    const std::optional<velmora::StationOptions> options = velmora::ParseStationOptions(arguments);
    if (!options) {
        std::fputs(velmora::kStationUsage, stderr);
        return 2;
    }
    if (options->help) {
        std::fputs(velmora::kStationUsage, stdout);
        return 0;
    }

    // The language comes first: every text of the window is translated as
    // the window is built. Only the one key is read here; the window loads
    // (and writes back) the whole file in its start-up.
    {
        const velmora::IniFile ini(options->configPath.empty()
                                       ? velmora::DefaultSettingsPath()
                                       : std::filesystem::path(options->configPath));
        velmora::InstallLanguage(
            application, velmora::LanguageOfStoredChoice(ini.ReadString("Language", "Current")));
    }

    auto* relay = new velmora::CSignalRelay(&application);
    velmora::StationConfig config;
    config.options = *options;
    velmora::CMainWindow window(config);
    QObject::connect(relay, &velmora::CSignalRelay::terminationRequested, &window, [&window] {
        window.close();
        QApplication::quit();
    });
    QObject::connect(relay, &velmora::CSignalRelay::snapshotRequested, &window,
                     &velmora::CMainWindow::OnSnapshotButton);
    // Logging out: the settings are written while the session still waits
    // for us; the quit that follows stops the cameras.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.SaveSettings(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &window,
                     [&window] { window.Shutdown(); });

    if (!window.Initialize()) return 1;
    window.show();
    return QApplication::exec();
}
