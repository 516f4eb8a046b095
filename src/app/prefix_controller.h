#pragma once

#include <QObject>

#include "output/system_settings.h"

class QWidget;

namespace velmora {

class CMyComboBox;

// What the prefix combo box's choices do to the live settings: another
// prefix becomes FILE/PREFIX and restarts the running number at 0 (the main
// window refreshes its number field on runningNumberReset); the editor
// entry opens the prefix list editor and refills the list after OK.
class CPrefixController : public QObject {
    Q_OBJECT

public:
    CPrefixController(CMyComboBox* combo, SystemSettings& live, QWidget* owner);

    // "编辑...": the editor, modal; true when the list was replaced.
    bool EditPrefixes();

signals:
    // A prefix was chosen: IMAGE/INDEX is 0 again.
    void runningNumberReset(const QString& prefix);

private:
    void OnPrefixChosen(const QString& prefix);

    CMyComboBox* m_combo;
    SystemSettings& m_live;
    QWidget* m_owner;
};

}  // namespace velmora
