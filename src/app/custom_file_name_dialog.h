#pragma once

#include <optional>
#include <string>

#include <QDialog>

class QLineEdit;

namespace velmora {

// The free-name prompt of naming scheme 2: a file name without folder or
// extension. OK with a name holding \ / : * ? < > | clears the field and
// stays open, as does OK with an empty field.
class CCustomFileNameDlg : public QDialog {
    Q_OBJECT

public:
    explicit CCustomFileNameDlg(QWidget* parent);

    QString Name() const;
    QLineEdit* NameField() const { return m_name; }

    // The prompt the naming code asks (FreeNamePrompt): the name, or nullopt
    // when the operator cancelled.
    static std::optional<std::string> Prompt(QWidget* parent);

public slots:
    void accept() override;

private:
    QLineEdit* m_name;
};

}  // namespace velmora
