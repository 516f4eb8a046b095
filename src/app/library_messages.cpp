#include "app/library_messages.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace velmora {

namespace {

// Listed here so that the translation tools find them; the libraries own
// the texts.
constexpr const char* kContext = "LibraryMessage";
[[maybe_unused]] constexpr const char* kKnownMessages[] = {
    QT_TRANSLATE_NOOP("LibraryMessage", "打印失败"),
    QT_TRANSLATE_NOOP("LibraryMessage", "需要两张图像才能合并"),
    QT_TRANSLATE_NOOP("LibraryMessage", "文件名中不能包含下列任何字符:\n/ \\ : * ? < > |"),
    QT_TRANSLATE_NOOP("LibraryMessage", "文件名不能为空！"),
    QT_TRANSLATE_NOOP("LibraryMessage", "文件名前缀格式不正确！"),
};

}  // namespace

QString LibraryMessageText(const std::string& message) {
    return QCoreApplication::translate(kContext, message.c_str());
}

void ShowLibraryMessage(QWidget* owner, const std::string& message) {
    QMessageBox::warning(owner, QCoreApplication::applicationName(), LibraryMessageText(message));
}

}  // namespace velmora
