#pragma once

#include <string>

#include <QString>

class QWidget;

namespace velmora {

// The fixed messages the core libraries hand to the window (they know no
// translation system) in the window's language: the known ones are
// translated, any other is shown as it came.
QString LibraryMessageText(const std::string& message);

// The message in a warning box owned by `owner`.
void ShowLibraryMessage(QWidget* owner, const std::string& message);

}  // namespace velmora
