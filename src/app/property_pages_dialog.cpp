/*
 * Builds a form with one editor per camera control and keeps the form and the camera in step.
 * Build picks the editor by control type: spin box, check box, menu combo or button. Each editor's
 * change calls Apply with the control id and an int value. Apply sends that value to the camera,
 * and Refresh re-reads every control, writing values back and enabling an editor only when its
 * control is active and writable. m_refreshing keeps the values Refresh writes from being sent
 * back to the camera.
 */
#include "app/property_pages_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/log.h"

namespace velmora {

CPropertyPagesDialog::CPropertyPagesDialog(QWidget* parent, CCaptureDevice& camera)
    : QDialog(parent), m_camera(camera) {
    // Captioned with the camera's name, as the driver's own pages are.
    if (m_camera.Device()) setWindowTitle(QString::fromStdString(m_camera.Device()->friendlyName));
    auto* layout = new QVBoxLayout(this);
    m_form = new QFormLayout();
    layout->addLayout(m_form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    Build();
}

// Null for an id Build never added.
QWidget* CPropertyPagesDialog::Editor(uint32_t id) const {
    const auto found = m_editors.find(id);
    return found == m_editors.end() ? nullptr : found->second;
}

void CPropertyPagesDialog::Build() {
    for (const CameraControl& control : m_camera.ListControls()) {
        QWidget* editor = nullptr;
        const uint32_t id = control.id;
        switch (control.type) {
            case CameraControl::Type::kInteger: {
                auto* spin = new QSpinBox(this);
                spin->setRange(control.minimum, control.maximum);
                spin->setSingleStep(control.step);
                // The default value is only shown as a tooltip, never applied.
                spin->setToolTip(QString::number(control.defaultValue));
                connect(spin, &QSpinBox::valueChanged, this,
                        [this, id](int value) { Apply(id, value); });
                editor = spin;
                break;
            }
            case CameraControl::Type::kBoolean: {
                auto* check = new QCheckBox(this);
                connect(check, &QCheckBox::toggled, this,
                        [this, id](bool on) { Apply(id, on ? 1 : 0); });
                editor = check;
                break;
            }
            case CameraControl::Type::kMenu: {
                auto* combo = new QComboBox(this);
                for (const auto& [value, text] : control.menu)
                    combo->addItem(QString::fromStdString(text), value);
                connect(combo, &QComboBox::activated, this, [this, id, combo](int index) {
                    Apply(id, combo->itemData(index).toInt());
                });
                editor = combo;
                break;
            }
            case CameraControl::Type::kButton: {
                auto* button = new QPushButton(QString::fromStdString(control.name), this);
                // A button control is triggered by writing 1.
                connect(button, &QPushButton::clicked, this, [this, id] { Apply(id, 1); });
                editor = button;
                break;
            }
        }
        m_editors[id] = editor;
        m_form->addRow(QString::fromStdString(control.name), editor);
    }
    Refresh();
}

void CPropertyPagesDialog::Apply(uint32_t id, int value) {
    if (m_refreshing) return;
    // A refused value is only logged; the Refresh below then puts the camera's actual value back
    // in the editor.
    if (m_camera.SetControl(id, value) != ControlStatus::kOk) {
        LogDiagnostic("the camera refused control " + std::to_string(id) + " = " +
                      std::to_string(value));
    }
    Refresh();
}

void CPropertyPagesDialog::Refresh() {
    m_refreshing = true;
    for (const CameraControl& control : m_camera.ListControls()) {
        QWidget* editor = Editor(control.id);
        if (!editor) continue;
        editor->setEnabled(!control.inactive && !control.readOnly);
        if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            spin->setValue(control.value);
        } else if (auto* check = qobject_cast<QCheckBox*>(editor)) {
            check->setChecked(control.value != 0);
        } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // findData gives -1 for a value missing from the menu, which leaves the combo with no
            // selection.
            combo->setCurrentIndex(combo->findData(control.value));
        }
    }
    m_refreshing = false;
}

}  // namespace velmora
