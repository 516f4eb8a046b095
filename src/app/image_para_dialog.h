#pragma once

#include <array>
#include <vector>

#include "app/settings_page.h"
#include "camera/camera_models.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSlider;

namespace velmora {

// "图像参数": resolutions, JPEG quality, the current camera's capture size,
// the preview margins and the image format.
class CImageParaDialog : public CSettingsPage {
    Q_OBJECT

public:
    // `sizes`: the current camera's capture sizes (capabilities without
    // duplicates, then the model's extra sizes); may be empty.
    CImageParaDialog(QWidget* parent, std::vector<ResolutionEntry> sizes);

    void Show(const SystemSettings& settings) override;
    bool Collect(SystemSettings& settings) override;
    void Defaults(int modelIndex) override;

    QLineEdit* XDpiField() const { return m_xDpi; }
    QLineEdit* YDpiField() const { return m_yDpi; }
    QSlider* QualitySlider() const { return m_quality; }
    QComboBox* SizeList() const { return m_sizes; }
    std::array<QLineEdit*, 4> MarginFields() const { return m_margins; }
    QRadioButton* FormatRadio(int format) const { return m_formats[format]; }

private:
    std::vector<ResolutionEntry> m_entries;
    QLineEdit* m_xDpi;
    QLineEdit* m_yDpi;
    QSlider* m_quality;
    QComboBox* m_sizes;
    std::array<QLineEdit*, 4> m_margins{};     // left, top, right, bottom
    std::array<QRadioButton*, 6> m_formats{};  // IMG_FORMAT 0..5
};

}  // namespace velmora
