#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// A desktop program that shows the sound input settings, with the
// arguments that open it on its recording page.
struct SoundSettingsProgram {
    QString path;  // absolute, found on the search path
    QStringList arguments;
};

// The first sound settings program installed, looked for by name in
// `searchPaths` (the folders of $PATH when empty), never through a shell:
// PulseAudio's volume control on its input devices, GNOME's and KDE's
// settings on their sound page, the PipeWire volume control. Empty path
// when none is installed.
SoundSettingsProgram FindSoundSettings(const QStringList& searchPaths = {});

// Starts the program detached from this one; false when it cannot start.
bool LaunchSoundSettings(const SoundSettingsProgram& program);

}  // namespace velmora
