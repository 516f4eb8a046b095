/*
 * Builds the advanced settings page and moves values between its widgets and a SystemSettings
 * record. Show copies a record into the widgets, Collect checks the noise field and the root
 * folder and only then writes everything back, and Defaults puts the widgets to their first-start
 * values. The root folder lives in m_rootFolder and is mirrored in a read-only field; Show,
 * Defaults and the folder picker all change it through SetRootFolder, which keeps the two in step.
 * The high-speed check is created hidden and never laid out, yet Show, Collect and Defaults still
 * read and write it.
 */
#include "app/advanced_setting_dialog.h"

#include <filesystem>
#include <system_error>

#include <QCheckBox>
#include <QDate>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include "output/naming.h"

namespace velmora {

// An empty path is refused at once; otherwise the folder is created if missing, checked to be a
// directory, and then probed by actually creating a file in it.
bool FolderIsWritable(const QString& folder) {
    if (folder.isEmpty()) return false;
    std::error_code error;
    const std::filesystem::path path = folder.toStdString();
    // With an error_code a failed create does not throw; the is_directory test below decides the
    // result.
    std::filesystem::create_directories(path, error);
    if (!std::filesystem::is_directory(path, error)) return false;
    // Permissions alone do not tell (read-only mounts, root, ACLs): try it.
    QTemporaryFile probe(folder + QStringLiteral("/.velmora-write-check-XXXXXX"));
    // The probe file exists only while `probe` lives; QTemporaryFile removes it on destruction by
    // default, so the check leaves nothing behind.
    return probe.open();
}

CAdvancedSettingDialog::CAdvancedSettingDialog(QWidget* parent) : CSettingsPage(parent) {
    m_dateFolder = new QCheckBox(tr("保存至日期文件夹"), this);
    auto* browse = new QPushButton(tr("存储设置"), this);
    m_folder = new QLineEdit(this);
    m_folder->setReadOnly(true);
    connect(browse, &QPushButton::clicked, this, &CAdvancedSettingDialog::Browse);

    auto* print = new QGroupBox(this);
    auto* printRow = new QHBoxLayout(print);
    m_trueScale = new QRadioButton(tr("原比例打印"), print);
    m_fitToPage = new QRadioButton(tr("缩放打印"), print);
    printRow->addWidget(m_trueScale);
    printRow->addWidget(m_fitToPage);

    m_shadow = new QCheckBox(tr("去阴影"), this);
    m_deformation = new QCheckBox(tr("文档形变处理"), this);
    m_multiCut = new QCheckBox(tr("多目标自动切边"), this);
    m_barcode = new QCheckBox(tr("条码到文本"), this);
    m_docCheck = new QCheckBox(tr("文档方向检测"), this);
    m_highSpeed = new QCheckBox(tr("开启高速模式"), this);
    // Hidden and left out of the grid below, it still carries its value from Show to Collect.
    m_highSpeed->setVisible(false);
    m_sound = new QCheckBox(tr("拍摄音"), this);
    m_keepSource = new QCheckBox(tr("保留合并素材"), this);
    m_noise = new QLineEdit(this);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(browse);
    folderRow->addWidget(m_folder, 1);
    auto* checks = new QGridLayout;
    // Seven checks placed two per row: index i goes to row i / 2, column i % 2, so m_keepSource
    // (index 6) sits alone at row 3, column 0.
    QCheckBox* const grid[] = {m_shadow,   m_deformation, m_multiCut,  m_barcode,
                               m_docCheck, m_sound,       m_keepSource};
    for (int i = 0; i < static_cast<int>(std::size(grid)); ++i) {
        checks->addWidget(grid[i], i / 2, i % 2);
    }
    auto* noiseRow = new QHBoxLayout;
    noiseRow->addWidget(new QLabel(tr("要去除的噪点大小："), this));
    noiseRow->addWidget(m_noise);
    noiseRow->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_dateFolder);
    layout->addLayout(folderRow);
    layout->addWidget(print);
    layout->addLayout(checks);
    layout->addLayout(noiseRow);
    layout->addStretch();
}

void CAdvancedSettingDialog::Show(const SystemSettings& settings) {
    m_dateFolder->setChecked(settings.dateFolder);
    m_shadow->setChecked(settings.shadow);
    m_deformation->setChecked(settings.deformation);
    m_multiCut->setChecked(settings.multiCutPage);
    m_barcode->setChecked(settings.barcodeToFile);
    m_docCheck->setChecked(settings.docCheck);
    m_highSpeed->setChecked(settings.highSpeed);
    m_sound->setChecked(settings.playSound);
    m_keepSource->setChecked(settings.keepSource);
    m_noise->setText(QString::number(settings.noiseSize));
    // Any printType other than 1 checks the true-scale radio.
    SetRootFolder(QString::fromStdString(settings.folderPath));
    (settings.printType == 1 ? m_fitToPage : m_trueScale)->setChecked(true);
}

void CAdvancedSettingDialog::Browse() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("选择图像存储文件夹"), m_rootFolder, QFileDialog::ShowDirsOnly);
    // A cancelled picker returns an empty string, which keeps the current folder.
    if (!folder.isEmpty()) SetRootFolder(folder);
}

void CAdvancedSettingDialog::SetRootFolder(const QString& folder) {
    m_rootFolder = folder;
    m_folder->setText(folder);
}

bool CAdvancedSettingDialog::Collect(SystemSettings& settings) {
    // Both checks come before any field is written, so a refused Collect leaves `settings` exactly
    // as it was.
    const auto noise = ReadNumberField(m_noise, 1, 20);
    if (!noise) return false;
    // A root folder nothing can be written to would lose every capture
    // without a word: refuse it here, before it is saved.
    if (!FolderIsWritable(m_rootFolder)) {
        QMessageBox::warning(
            window(), window()->windowTitle(),
            tr("无法创建或写入图像存储文件夹：\n%1\n请选择其他文件夹。").arg(m_rootFolder));
        return false;
    }
    settings.dateFolder = m_dateFolder->isChecked();
    settings.folderPath = m_rootFolder.toStdString();
    // currentFolder is the root plus "/" and today's date as eight digits (year, month, day) when
    // day folders are on; it is only computed here, not created.
    settings.currentFolder = settings.folderPath;
    if (settings.dateFolder) {
        settings.currentFolder +=
            "/" + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString();
    }
    // Stores 1 for fit-to-page and 0 otherwise, the same mapping Show reads back.
    settings.printType = m_fitToPage->isChecked() ? 1 : 0;
    settings.shadow = m_shadow->isChecked();
    settings.deformation = m_deformation->isChecked();
    settings.multiCutPage = m_multiCut->isChecked();
    settings.barcodeToFile = m_barcode->isChecked();
    settings.highSpeed = m_highSpeed->isChecked();
    settings.docCheck = m_docCheck->isChecked();
    settings.playSound = m_sound->isChecked();
    settings.keepSource = m_keepSource->isChecked();
    settings.noiseSize = *noise;
    return true;
}

void CAdvancedSettingDialog::Defaults(int /*modelIndex*/) {
    // What a first start gives: a folder per day, the shutter sound, and
    // the pages kept after a merge or a document.
    m_dateFolder->setChecked(true);
    // The two radios share a parent, so checking true scale unchecks fit-to-page.
    m_trueScale->setChecked(true);
    SetRootFolder(QString::fromStdString(DefaultImageFolder()));
    // The hidden high-speed check is cleared here too.
    for (QCheckBox* check :
         {m_shadow, m_deformation, m_multiCut, m_barcode, m_docCheck, m_highSpeed}) {
        check->setChecked(false);
    }
    m_sound->setChecked(true);
    m_keepSource->setChecked(true);
    m_noise->setText(QStringLiteral("5"));
}

}  // namespace velmora
