/*
 * Finds the first installed program, from a fixed preference list, that shows the sound input
 * settings, and starts it detached with the arguments for its recording page.
 */
#include "app/sound_settings.h"

#include <vector>

#include <QProcess>
#include <QStandardPaths>

namespace velmora {

namespace {

struct Candidate {
    const char* name;
    QStringList arguments;
};

// In order of preference: the ones that open on the input devices first.
const std::vector<Candidate>& Candidates() {
    // Built once on first use; the list order is the search order.
    static const std::vector<Candidate> candidates{
        {"pavucontrol", {QStringLiteral("--tab=4")}},
        {"pavucontrol-qt", {QStringLiteral("--tab=4")}},
        {"gnome-control-center", {QStringLiteral("sound")}},
        {"systemsettings", {QStringLiteral("kcm_pulseaudio")}},
        {"systemsettings5", {QStringLiteral("kcm_pulseaudio")}},
        {"pwvucontrol", {}},
    };
    return candidates;
}

}  // namespace

SoundSettingsProgram FindSoundSettings(const QStringList& searchPaths) {
    for (const Candidate& candidate : Candidates()) {
        const QString path =
            QStandardPaths::findExecutable(QString::fromLatin1(candidate.name), searchPaths);
        // The first candidate found wins, and the later ones are not looked for.
        if (!path.isEmpty()) return {path, candidate.arguments};
    }
    return {};
}

bool LaunchSoundSettings(const SoundSettingsProgram& program) {
    // An empty path, which FindSoundSettings returns when nothing was found, gives false without
    // trying to start anything.
    if (program.path.isEmpty()) return false;
    return QProcess::startDetached(program.path, program.arguments);
}

}  // namespace velmora
