/*
 * Helpers shared by the settings pages: one brings a page forward in its stacked parent, the other
 * reads a bounded integer from a line edit and, on bad input, warns the operator and leaves the
 * field focused and selected.
 */
#include "app/settings_page.h"

#include <limits>

#include <QLineEdit>
#include <QMessageBox>
#include <QStackedWidget>

namespace velmora {

void CSettingsPage::ShowPage() {
    if (auto* stack = qobject_cast<QStackedWidget*>(parentWidget())) stack->setCurrentWidget(this);
}

std::optional<int> ReadNumberField(QLineEdit* field, int minimum, int maximum) {
    bool ok = false;
    const int value = field->text().trimmed().toInt(&ok);
    if (ok && value >= minimum && value <= maximum) return value;
    // When both limits are int's extremes, a range adds nothing, so the message only asks for an
    // integer.
    const bool bounded =
        minimum != std::numeric_limits<int>::min() || maximum != std::numeric_limits<int>::max();
    const QString message =
        bounded
            ? CSettingsPage::tr("请输入一个介于 %1 和 %2 之间的整数。").arg(minimum).arg(maximum)
            : CSettingsPage::tr("请输入一个整数。");
    // The field's page comes to the front first, so the field can take the focus.
    for (QWidget* child = field; child->parentWidget() != nullptr; child = child->parentWidget()) {
        // Every stacked ancestor is raised, so a field on a nested page also becomes visible
        // before it takes the focus.
        if (auto* stack = qobject_cast<QStackedWidget*>(child->parentWidget())) {
            stack->setCurrentWidget(child);
        }
    }
    QMessageBox::warning(field->window(), field->window()->windowTitle(), message);
    field->setFocus();
    field->selectAll();
    return std::nullopt;
}

}  // namespace velmora
