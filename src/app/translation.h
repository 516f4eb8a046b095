#pragma once

class QCoreApplication;

namespace velmora {

// Installs the texts of the language stored as Language/Current: 0 keeps the
// Chinese texts the program is written in (with Qt's own Chinese texts for
// its standard buttons and dialogs where installed), 1 loads the English
// translation. False when the English translation cannot be found or read;
// the program then stays Chinese. The translators belong to the application.
bool InstallLanguage(QCoreApplication& application, int language);

}  // namespace velmora
