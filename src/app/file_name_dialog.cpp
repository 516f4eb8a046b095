/*
 * Edits the prefix list in a field filled from live.preChoose. accept parses it with
 * ParsePrefixList; on success it copies the pieces into m_prefixes, writes the raw text back to
 * the live settings and saves them before closing.
 */
#include "app/file_name_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/library_messages.h"
#include "output/naming.h"

namespace velmora {

CDialogFileName::CDialogFileName(SystemSettings& live, QWidget* parent)
    : QDialog(parent), m_live(live) {
    setWindowTitle(tr("编辑"));
    m_list = new QLineEdit(QString::fromStdString(live.preChoose), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDialogFileName::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDialogFileName::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(new QLabel(tr("    文件名前缀之间用 '|' 字符分割。"), this));
    layout->addWidget(buttons);
}

void CDialogFileName::accept() {
    const std::string text = m_list->text().toStdString();
    const std::optional<std::vector<std::string>> pieces = ParsePrefixList(text);
    // On refusal ValidatePrefixList supplies the message, and neither m_live nor m_prefixes
    // changes.
    if (!pieces) {
        ShowLibraryMessage(this, ValidatePrefixList(text));
        m_list->setFocus();
        return;
    }
    // Cleared first so prefixes from an earlier accept do not linger.
    m_prefixes.clear();
    for (const std::string& piece : *pieces) m_prefixes << QString::fromStdString(piece);
    m_live.preChoose = text;
    m_live.Save();
    QDialog::accept();
}

}  // namespace velmora
