#pragma once

#include <QDialog>
#include <QStringList>

#include "output/system_settings.h"

class QLineEdit;

namespace velmora {

// "编辑": the editor of the prefix list ("IMG|TXT|JPG"). OK with a list
// ParsePrefixList accepts stores it as FILE/PRECHOOSE of the live settings
// and saves them; any other list is refused and the editor stays open with
// the old list still in use.
class CDialogFileName : public QDialog {
    Q_OBJECT

public:
    CDialogFileName(SystemSettings& live, QWidget* parent);

    // The new prefixes after OK.
    QStringList Prefixes() const { return m_prefixes; }
    QLineEdit* ListField() const { return m_list; }

public slots:
    void accept() override;

private:
    SystemSettings& m_live;
    QLineEdit* m_list;
    QStringList m_prefixes;
};

}  // namespace velmora
