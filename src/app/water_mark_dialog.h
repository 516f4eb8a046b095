#pragma once

#include <cstdint>

#include "app/settings_page.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;

namespace velmora {

// "水印参数": the time and custom text watermarks, their position, size,
// colour and transparency.
class CWaterMarkDialog : public CSettingsPage {
    Q_OBJECT

public:
    explicit CWaterMarkDialog(QWidget* parent);

    void Show(const SystemSettings& settings) override;
    bool Collect(SystemSettings& settings) override;
    void Defaults(int modelIndex) override;

    // The colour combo's index for a stored 0x00BBGGRR colour (0 for any
    // colour not offered) and the colour stored for an index (red for none).
    static int ColorIndex(int32_t color);
    static int32_t ColorOfIndex(int index);

    QCheckBox* DateMarkCheck() const { return m_dateMark; }
    QCheckBox* CustomCheck() const { return m_custom; }
    QLineEdit* TextField() const { return m_text; }
    QComboBox* PositionList() const { return m_position; }
    QLineEdit* SizeField() const { return m_size; }
    QComboBox* ColorList() const { return m_color; }
    QSlider* TransparencySlider() const { return m_transparency; }
    QLineEdit* TransparencyEcho() const { return m_echo; }

private:
    QCheckBox* m_dateMark;
    QCheckBox* m_custom;
    QLineEdit* m_text;
    QComboBox* m_position;
    QLineEdit* m_size;
    QComboBox* m_color;
    QSlider* m_transparency;
    QLineEdit* m_echo;
};

}  // namespace velmora
