#pragma once

#include <QString>

namespace velmora {

// Puts a file the desktop's trash took (QFile::moveToTrash gave `inTrash`)
// back at `original` and drops the trash's record of it. False when
// something now stands at `original` or the file cannot be moved back.
bool RestoreFromTrash(const QString& inTrash, const QString& original);

}  // namespace velmora
