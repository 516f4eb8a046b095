/*
 * Moves the watermark settings between SystemSettings and the page's widgets. Show copies stored
 * values in, mapping the stored colour to a combo index and an unknown position to no selection.
 * Collect validates first and writes everything back only if the checks pass. Defaults resets the
 * widgets without touching any settings. The custom text field follows its check box through a
 * signal, though Show and Defaults disable it again, and a read-only echo mirrors the transparency
 * slider.
 */
#include "app/water_mark_dialog.h"

#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>

namespace velmora {

namespace {

// The offered colours as stored (0x00BBGGRR): red, green, blue, white, black.
constexpr int32_t kColors[] = {255, 65280, 16711680, 16777215, 0};

}  // namespace

CWaterMarkDialog::CWaterMarkDialog(QWidget* parent) : CSettingsPage(parent) {
    m_dateMark = new QCheckBox(tr("时间水印"), this);
    m_custom = new QCheckBox(tr("自定义水印"), this);
    m_text = new QLineEdit(this);
    m_text->setEnabled(false);
    // Only a real toggle enables the field, so a box checked by Show leaves it disabled until the
    // user clicks.
    connect(m_custom, &QCheckBox::toggled, m_text, &QLineEdit::setEnabled);

    m_position = new QComboBox(this);
    m_position->addItems({tr("左上"), tr("右上"), tr("左下"), tr("右下"), tr("中央")});
    m_size = new QLineEdit(this);
    m_color = new QComboBox(this);
    m_color->addItems({tr("红"), tr("绿"), tr("蓝"), tr("白"), tr("黑")});

    m_transparency = new QSlider(Qt::Horizontal, this);
    // The range matches the 0 and 100 labels beside the slider; setValue clamps stored values
    // outside it.
    m_transparency->setRange(0, 100);
    m_echo = new QLineEdit(this);
    m_echo->setReadOnly(true);
    m_echo->setMaximumWidth(48);
    // The echo follows the slider however it moved (mouse or keys).
    connect(m_transparency, &QSlider::valueChanged, this,
            [this](int value) { m_echo->setText(QString::number(value)); });

    auto* customRow = new QHBoxLayout;
    customRow->addWidget(m_custom);
    customRow->addWidget(m_text, 1);
    auto* transparencyRow = new QHBoxLayout;
    transparencyRow->addWidget(new QLabel(QStringLiteral("0"), this));
    transparencyRow->addWidget(m_transparency, 1);
    transparencyRow->addWidget(new QLabel(QStringLiteral("100"), this));
    transparencyRow->addWidget(m_echo);

    auto* form = new QFormLayout(this);
    form->addRow(m_dateMark);
    form->addRow(customRow);
    form->addRow(tr("水印位置"), m_position);
    form->addRow(tr("水印大小"), m_size);
    form->addRow(tr("水印颜色"), m_color);
    form->addRow(tr("水印透明度"), transparencyRow);
}

int CWaterMarkDialog::ColorIndex(int32_t color) {
    // Linear search over the five offered colours: 16711680 (blue) gives 2, and any colour not
    // offered falls back to 0, red.
    for (int i = 0; i < static_cast<int>(std::size(kColors)); ++i) {
        if (kColors[i] == color) return i;
    }
    return 0;
}

int32_t CWaterMarkDialog::ColorOfIndex(int index) {
    // An index of -1 (no selection) or one past the end maps to red, kColors[0].
    if (index < 0 || index >= static_cast<int>(std::size(kColors))) return kColors[0];
    return kColors[index];
}

void CWaterMarkDialog::Show(const SystemSettings& settings) {
    m_dateMark->setChecked(settings.dateMark);
    m_custom->setChecked(settings.customMark);
    // Only 0..4 are listed; any other value selects -1, leaving the combo empty so Collect keeps
    // the stored position.
    m_position->setCurrentIndex(settings.watermarkPosition >= 0 && settings.watermarkPosition < 5
                                    ? settings.watermarkPosition
                                    : -1);
    m_size->setText(QString::number(settings.watermarkSize));
    m_color->setCurrentIndex(ColorIndex(settings.watermarkColor));
    // setValue clamps and emits nothing when the value is unchanged, so the echo is set from the
    // slider's actual value.
    m_transparency->setValue(settings.watermarkTransparency);
    m_echo->setText(QString::number(m_transparency->value()));
    m_text->setText(QString::fromStdString(settings.watermarkName));
    m_text->setEnabled(false);  // until "自定义水印" is clicked
}

bool CWaterMarkDialog::Collect(SystemSettings& settings) {
    // A checked custom mark with no name is refused before anything is written; the field is
    // enabled, the page brought forward and the field focused.
    if (m_custom->isChecked() && m_text->text().isEmpty()) {
        m_text->setEnabled(true);
        ShowPage();
        QMessageBox::warning(window(), window()->windowTitle(), tr("请命名水印"));
        m_text->setFocus();
        return false;
    }
    // The bounds span all of int, so no size is refused for its range; on an empty result no
    // setting has been changed.
    const auto size =
        ReadNumberField(m_size, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (!size) return false;
    // Every field is written only after both checks pass, so a refused Collect leaves settings as
    // they were.
    settings.dateMark = m_dateMark->isChecked();
    settings.customMark = m_custom->isChecked();
    settings.watermarkName = m_text->text().toStdString();
    // A stored position the list does not offer stays as it was.
    if (m_position->currentIndex() >= 0) settings.watermarkPosition = m_position->currentIndex();
    settings.watermarkSize = *size;
    settings.watermarkColor = ColorOfIndex(m_color->currentIndex());
    settings.watermarkTransparency = m_transparency->value();
    return true;
}

void CWaterMarkDialog::Defaults(int /*modelIndex*/) {
    m_dateMark->setChecked(false);
    m_custom->setChecked(false);
    m_text->setEnabled(false);
    // Index 4 is the centre entry of the position list, and colour index 0 is red.
    m_position->setCurrentIndex(4);
    m_size->setText(QStringLiteral("96"));
    m_color->setCurrentIndex(0);
    m_transparency->setValue(50);
    // Set directly, because setValue(50) emits nothing when the slider already holds 50.
    m_echo->setText(QStringLiteral("50"));
}

}  // namespace velmora
