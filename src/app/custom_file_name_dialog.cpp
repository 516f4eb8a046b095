/*
 * Shows a modal prompt with one field and OK/Cancel. accept checks the text with
 * ValidateFreeFileName and keeps the dialog open while a message comes back. Prompt runs it with
 * exec and turns the field into a std::string only when it was accepted.
 */
#include "app/custom_file_name_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/library_messages.h"
#include "output/naming.h"

namespace velmora {

CCustomFileNameDlg::CCustomFileNameDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("自由命名"));
    m_name = new QLineEdit(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCustomFileNameDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCustomFileNameDlg::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("文件名:"), this));
    row->addWidget(m_name, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

QString CCustomFileNameDlg::Name() const { return m_name->text(); }

void CCustomFileNameDlg::accept() {
    const std::string name = m_name->text().toStdString();
    const std::string message = ValidateFreeFileName(name);
    // A non-empty message means refusal: the dialog is not accepted and the operator can type
    // again at once.
    if (!message.empty()) {
        // A name with a forbidden character is cleared; an empty one stays.
        if (!name.empty()) m_name->clear();
        ShowLibraryMessage(this, message);
        // Focus returns to the field so the operator can retype without clicking.
        m_name->setFocus();
        return;
    }
    QDialog::accept();
}

std::optional<std::string> CCustomFileNameDlg::Prompt(QWidget* parent) {
    CCustomFileNameDlg dialog(parent);
    // Cancel, Escape or closing the window all give nullopt; an accepted name has already passed
    // accept's check.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Name().toStdString();
}

}  // namespace velmora
