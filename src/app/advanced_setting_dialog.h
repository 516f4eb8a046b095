#pragma once

#include <QString>

#include "app/settings_page.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace velmora {

// "高级功能": the root folder and its day folders, print scaling, the
// processing switches, the shutter sound, merge sources and the noise size.
class CAdvancedSettingDialog : public CSettingsPage {
    Q_OBJECT

public:
    explicit CAdvancedSettingDialog(QWidget* parent);

    void Show(const SystemSettings& settings) override;
    // Refuses a root folder that cannot be created or written to.
    bool Collect(SystemSettings& settings) override;
    void Defaults(int modelIndex) override;

    // What "存储设置" does with the folder the operator chose.
    void SetRootFolder(const QString& folder);
    QString RootFolder() const { return m_rootFolder; }

    QCheckBox* DateFolderCheck() const { return m_dateFolder; }
    QRadioButton* TrueScaleRadio() const { return m_trueScale; }
    QRadioButton* FitToPageRadio() const { return m_fitToPage; }
    QCheckBox* ShadowCheck() const { return m_shadow; }
    QCheckBox* DeformationCheck() const { return m_deformation; }
    QCheckBox* MultiCutCheck() const { return m_multiCut; }
    QCheckBox* BarcodeCheck() const { return m_barcode; }
    QCheckBox* DocCheck() const { return m_docCheck; }
    QCheckBox* HighSpeedCheck() const { return m_highSpeed; }
    QCheckBox* SoundCheck() const { return m_sound; }
    QCheckBox* KeepSourceCheck() const { return m_keepSource; }
    QLineEdit* NoiseField() const { return m_noise; }
    QLineEdit* FolderField() const { return m_folder; }

private:
    void Browse();

    QString m_rootFolder;
    QCheckBox* m_dateFolder;
    QLineEdit* m_folder;
    QRadioButton* m_trueScale;
    QRadioButton* m_fitToPage;
    QCheckBox* m_shadow;
    QCheckBox* m_deformation;
    QCheckBox* m_multiCut;
    QCheckBox* m_barcode;
    QCheckBox* m_docCheck;
    QCheckBox* m_highSpeed;
    QCheckBox* m_sound;
    QCheckBox* m_keepSource;
    QLineEdit* m_noise;
};

// True when `folder` exists or can be created and a file can be made in it.
bool FolderIsWritable(const QString& folder);

}  // namespace velmora
