#pragma once

#include <QComboBox>
#include <QStringList>

namespace velmora {

// The prefix combo box of the naming controls: the prefixes in order, then
// the entry "编辑..." that asks for the prefix editor. Choosing another
// prefix restarts the running number; choosing the editor entry keeps the
// previous selection and asks the owner to show the editor.
class CMyComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit CMyComboBox(QWidget* parent);

    // The editor entry's text.
    static QString EditEntryText();
    // The pieces of a "|"-separated list up to the first empty one.
    static QStringList SplitPrefixList(const QString& list);

    // Fills the list from the stored list text and selects the stored
    // prefix (nothing when it is not in the list).
    void SetPrefixList(const QString& list, const QString& currentPrefix);
    // After the editor closed with OK: the new prefixes; the previous
    // selection stays when it still names a prefix, else the first one.
    void ReplacePrefixes(const QStringList& prefixes);
    QStringList Prefixes() const;
    // The selected prefix, "" when none.
    QString Prefix() const;

signals:
    // The operator chose another prefix: its running number restarts at 0.
    void prefixChosen(const QString& prefix);
    // The operator chose the editor entry.
    void editRequested();

private:
    void OnActivated(int index);
    void Fill(const QStringList& prefixes);
    bool IsEditEntry(int index) const { return index >= 0 && index == count() - 1; }

    int m_previousIndex = -1;
};

}  // namespace velmora
