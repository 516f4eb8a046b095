#pragma once

#include <map>

#include <QDialog>

#include "camera/capture_device.h"

class QFormLayout;

namespace velmora {

// The camera's own settings: every control its driver lists (the virtual
// camera lists the ones it emulates), each as the editor its kind asks for.
// A change goes to the camera at once; the page then reads every control
// back, since one control may switch others on or off (automatic exposure
// makes the exposure time inactive).
class CPropertyPagesDialog : public QDialog {
    Q_OBJECT

public:
    CPropertyPagesDialog(QWidget* parent, CCaptureDevice& camera);

    // The editor of one control, for tests; null when the camera lacks it.
    QWidget* Editor(uint32_t id) const;

private:
    void Build();
    void Apply(uint32_t id, int value);
    void Refresh();

    CCaptureDevice& m_camera;
    QFormLayout* m_form = nullptr;
    std::map<uint32_t, QWidget*> m_editors;  // children of this
    bool m_refreshing = false;
};

}  // namespace velmora
