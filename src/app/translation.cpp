#include "app/translation.h"

#include <memory>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "base/data_locator.h"

namespace velmora {

namespace {

constexpr int kLanguageEnglish = 1;

bool InstallFile(QCoreApplication& application, const QString& file) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file)) return false;
    translator->setParent(&application);  // the application owns it from here
    return QCoreApplication::installTranslator(translator.release());
}

}  // namespace

bool InstallLanguage(QCoreApplication& application, int language) {
    if (language != kLanguageEnglish) {
        // Qt's own texts (the buttons of message boxes, the file dialog) in
        // Chinese to match the window; optional, as the package may be absent.
        InstallFile(application,
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_CN.qm");
        return true;
    }
    const std::string file = LocateDataFile("translations/velmora_en.qm").string();
    return !file.empty() && InstallFile(application, QString::fromStdString(file));
}

}  // namespace velmora
