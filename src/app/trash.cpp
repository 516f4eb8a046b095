#include "app/trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora {

bool RestoreFromTrash(const QString& inTrash, const QString& original) {
    if (QFileInfo::exists(original) || !QFile::rename(inTrash, original)) return false;
    // The trash's record of the file: Trash/info/NAME.trashinfo beside
    // Trash/files/NAME.
    const QFileInfo trashed(inTrash);
    QFile::remove(trashed.dir().absoluteFilePath(QStringLiteral("../info/")) + trashed.fileName() +
                  QStringLiteral(".trashinfo"));
    return true;
}

}  // namespace velmora
