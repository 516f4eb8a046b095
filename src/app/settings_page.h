#pragma once

#include <optional>

#include <QWidget>

#include "output/system_settings.h"

class QLineEdit;

namespace velmora {

// One page of the settings dialog. The dialog fills every page from its
// settings copy, collects them back in page order on OK (the first page that
// refuses keeps the dialog open), and resets them all on "默认值".
class CSettingsPage : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Fills the controls from the copy.
    virtual void Show(const SystemSettings& settings) = 0;
    // Validates the controls and writes them into the copy; false (after
    // telling the operator and focusing the field) keeps the dialog open.
    virtual bool Collect(SystemSettings& settings) = 0;
    // Resets the controls; the image page needs the camera model's index.
    virtual void Defaults(int modelIndex) = 0;

protected:
    // Brings this page to the front of its tab control.
    void ShowPage();
};

// The whole number in a field when it lies in [minimum, maximum]; otherwise
// the field validation message, the field focused and selected, nullopt.
std::optional<int> ReadNumberField(QLineEdit* field, int minimum, int maximum);

}  // namespace velmora
