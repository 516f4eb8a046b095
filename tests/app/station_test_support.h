#pragma once

// What the tests of the whole station share: a settings file written key by
// key, a station configuration that keeps everything inside the test's
// folder, and the window's buttons found by their captions.

#include <chrono>
#include <memory>
#include <string>

#include <unistd.h>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include "app/fx_button.h"
#include "app/main_window.h"
#include "camera/device_discovery.h"
#include "camera/device_monitor.h"
#include "output/ini_file.h"

namespace velmora::test {

// Writes "SECTION/Key=value" entries into the settings file `path` (made
// when missing). False when one could not be written.
inline bool WriteSettingsKeys(const QString& path, const QStringList& keys) {
    IniFile ini;
    if (!ini.EnsureFile(path.toStdString())) return false;
    for (const QString& key : keys) {
        const qsizetype slash = key.indexOf('/');
        const qsizetype equals = key.indexOf('=');
        if (!ini.WriteString(key.left(slash).toStdString(),
                             key.mid(slash + 1, equals - slash - 1).toStdString(),
                             key.mid(equals + 1).toStdString(), false)) {
            return false;
        }
    }
    return true;
}

// A station on `dir`/Sys.ini with its sockets and its own shared block
// (named after `tag`, the process and a counter), a device monitor that
// notices plugging within 0.1 s, and the operator's messages kept in
// `messages`.
inline StationConfig TestStationConfig(const QTemporaryDir& dir, const std::string& tag,
                                       QStringList& messages) {
    static int counter = 0;
    StationConfig config;
    config.options.configPath = dir.filePath(QStringLiteral("Sys.ini")).toStdString();
    config.handoff.socketFolder = dir.path().toStdString();
    config.handoff.blockName =
        "/velmora_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    config.handoff.companionLimit = std::chrono::milliseconds(500);
    config.showMessage = [&messages](const QString& text, const QString&) { messages << text; };
    config.makeMonitor = [] {
        return std::make_unique<CPollingDeviceMonitor>([] { return EnumerateVideoDevices(); },
                                                       std::chrono::milliseconds(100));
    };
    return config;
}

// A station that leaves nothing outside `dir`: what the window remembers of
// itself (its size, how continuous shooting was left) and the desktop's
// trash go below it, and no real camera of the machine takes part.
inline void KeepStationInside(const QTemporaryDir& dir) {
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    DeviceEnvironment environment;
    environment.sysfsRoot = dir.filePath(QStringLiteral("sys")).toStdString();
    environment.devRoot = dir.filePath(QStringLiteral("dev")).toStdString();
    SetDeviceEnvironment(environment);
}

// The window's skinned button with this caption; null when there is none.
inline CFxButton* FindFxButton(QWidget& window, const QString& caption) {
    for (auto* button : window.findChildren<CFxButton*>()) {
        if (button->Caption(CFxButton::kNormal) == caption) return button;
    }
    return nullptr;
}

}  // namespace velmora::test
