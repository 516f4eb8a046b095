/*
 * Turns the prefix combo box's two signals into changes of the live settings. Choosing a prefix
 * stores it, sets the running number to 0 and announces the reset. The edit entry runs the prefix
 * list editor modally and, on OK, refills the combo and takes its current prefix.
 */
#include "app/prefix_controller.h"

#include "app/file_name_dialog.h"
#include "app/my_combo_box.h"

namespace velmora {

CPrefixController::CPrefixController(CMyComboBox* combo, SystemSettings& live, QWidget* owner)
    : QObject(combo), m_combo(combo), m_live(live), m_owner(owner) {
    connect(combo, &CMyComboBox::prefixChosen, this, &CPrefixController::OnPrefixChosen);
    connect(combo, &CMyComboBox::editRequested, this, &CPrefixController::EditPrefixes);
}

void CPrefixController::OnPrefixChosen(const QString& prefix) {
    m_live.prefix = prefix.toStdString();
    m_live.index = 0;
    emit runningNumberReset(prefix);
}

bool CPrefixController::EditPrefixes() {
    CDialogFileName editor(m_live, m_owner);
    if (editor.exec() != QDialog::Accepted) return false;
    m_combo->ReplacePrefixes(editor.Prefixes());
    // The selection the list kept (or its first prefix) is the prefix now.
    m_live.prefix = m_combo->Prefix().toStdString();
    return true;
}

}  // namespace velmora
