// The window's controls: built once, laid out so the live picture takes
// every pixel the controls do not need, and wired to their handlers.
#include <initializer_list>

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QVBoxLayout>

#include "app/fx_button.h"
#include "app/label.h"
#include "app/main_window.h"
#include "app/my_combo_box.h"
#include "app/object_container.h"
#include "app/prefix_controller.h"
#include "app/preview_area.h"
#include "app/thumbnail_item.h"
#include "app/xp_group_box.h"

namespace velmora {

namespace {

// Every button starts as a push button unless a kind is given; the caption is set after
// construction.
CFxButton* MakeButton(QWidget* parent, const QString& caption,
                      CFxButton::Kind kind = CFxButton::kPush) {
    auto* button = new CFxButton(parent, kind);
    button->SetCaption(caption);
    return button;
}

// Three radio buttons in a row; sharing a parent keeps them exclusive
// among themselves.
QWidget* MakeRadioRow(QWidget* parent, CFxButton* (&radios)[3], const QString& first,
                      const QString& second, const QString& third) {
    // The holder has zero margins so the row lines up with the other contents of its group.
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    const QString captions[3] = {first, second, third};
    // The array is filled in caption order, and the handlers hand that index on as the mode, so
    // the order of the captions is the order of the mode values.
    for (int i = 0; i < 3; ++i) {
        radios[i] = MakeButton(holder, captions[i], CFxButton::kRadio);
        row->addWidget(radios[i]);
    }
    return holder;
}

// The column's groups sit close: on a 1366 x 768 screen every control of the
// column shows without scrolling.
void Tighten(QLayout* layout) {
    layout->setContentsMargins(8, 5, 8, 5);
    layout->setSpacing(3);
}

// A framed group holding widgets one under the other.
CXPGroupBox* Framed(QWidget* parent, std::initializer_list<QWidget*> contents) {
    auto* box = new CXPGroupBox(parent);
    auto* layout = new QVBoxLayout(box);
    Tighten(layout);
    for (QWidget* content : contents) {
        content->setParent(box);
        layout->addWidget(content);
    }
    return box;
}

}  // namespace

// ApplyVid1772Layout and ConnectControls reach into the rows, layouts and buttons kept as members
// here, so this must run before both.
void CMainWindow::BuildControls() {
    auto* outer = new QHBoxLayout(this);

    // The live picture with the recent captures under it.
    auto* left = new QVBoxLayout();
    // Stretch 1 here and 0 for the column below: any width the window gains or loses goes to the
    // picture.
    outer->addLayout(left, 1);
    m_preview = new CPreviewArea(this);
    left->addWidget(m_preview, 1);
    // The strip scrolls sideways: more captures never widen the window.
    m_recentScroll = new QScrollArea(this);
    m_recentScroll->setFrameShape(QFrame::NoFrame);
    m_recentScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_recentScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_recentScroll->setWidgetResizable(true);
    m_recentStrip = new QWidget(m_recentScroll);
    m_recentLayout = new QHBoxLayout(m_recentStrip);
    m_recentLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch stays last: AddRecent inserts each thumbnail at index 0, so thumbnails pack to
    // the left, newest first.
    m_recentLayout->addStretch(1);
    m_recentScroll->setWidget(m_recentStrip);
    // The strip is the thumbnail height of 90 plus 6, with the scroll bar's height added so a
    // shown bar never covers the thumbnails.
    m_recentScroll->setFixedHeight(96 + m_recentScroll->horizontalScrollBar()->sizeHint().height());
    left->addWidget(m_recentScroll);
    // What the last command did, or why it did nothing; a long path is cut
    // on screen (the tooltip has it whole) rather than widening the window.
    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    // Ignored lets the layout shrink the label below its text width.
    m_statusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    left->addWidget(m_statusLine);
    m_ownerLine = new CLabel(this);
    m_ownerLine->setAlignment(Qt::AlignCenter);
    left->addWidget(m_ownerLine);

    // The control column keeps its natural width and scrolls on a screen
    // too low for it, so no button is ever out of reach.
    auto* columnScroll = new QScrollArea(this);
    columnScroll->setFrameShape(QFrame::NoFrame);
    columnScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    columnScroll->setWidgetResizable(true);
    auto* columnHolder = new QWidget(columnScroll);
    auto* column = new QVBoxLayout(columnHolder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    columnScroll->setWidget(columnHolder);
    outer->addWidget(columnScroll, 0);

    auto* cameraBox = new CXPGroupBox(this);
    auto* cameraGrid = new QVBoxLayout(cameraBox);
    Tighten(cameraGrid);
    m_turnRow = new QWidget(cameraBox);
    auto* turnLayout = new QHBoxLayout(m_turnRow);
    turnLayout->setContentsMargins(0, 0, 0, 0);
    m_turnLeft = MakeButton(m_turnRow, QStringLiteral("L90"));
    m_turn180 = MakeButton(m_turnRow, QStringLiteral("180"));
    m_turnRight = MakeButton(m_turnRow, QStringLiteral("R90"));
    m_switchButton = MakeButton(m_turnRow, tr("切换"));
    // It refocuses the lens: its caption says so, as its tooltip does.
    m_focusButton = MakeButton(m_turnRow, tr("对焦"));
    for (QWidget* widget :
         {static_cast<QWidget*>(m_turnLeft), static_cast<QWidget*>(m_turn180),
          static_cast<QWidget*>(m_turnRight), static_cast<QWidget*>(m_switchButton),
          static_cast<QWidget*>(m_focusButton)}) {
        turnLayout->addWidget(widget);
    }
    // The turn tips are kept as a property and copied into the tooltips below.
    m_turnLeft->setProperty("turnTip", tr("左转90°"));
    m_turn180->setProperty("turnTip", tr("上下翻转"));
    m_turnRight->setProperty("turnTip", tr("右转90°"));
    for (CFxButton* button : {m_turnLeft, m_turn180, m_turnRight})
        button->setToolTip(button->property("turnTip").toString());
    m_switchButton->setToolTip(tr("切换镜头"));
    m_focusButton->setToolTip(tr("自动对焦控制"));
    cameraGrid->addWidget(m_turnRow);

    m_exposureRow = new QWidget(cameraBox);
    // The row's layout is kept: ApplyVid1772Layout respaces it and moves the turn buttons into it.
    m_exposureRowLayout = new QHBoxLayout(m_exposureRow);
    m_exposureRowLayout->setContentsMargins(0, 0, 0, 0);
    m_exposureLabel = new CLabel(m_exposureRow, tr("曝光度"));
    m_exposureSlider = new QSlider(Qt::Horizontal, m_exposureRow);
    m_exposureEdit = new QLineEdit(m_exposureRow);
    m_exposureEdit->setReadOnly(true);
    // Wide enough for a sign and five digits.
    m_exposureEdit->setMaximumWidth(
        m_exposureEdit->fontMetrics().horizontalAdvance(QStringLiteral("-00000")));
    m_autoExposure = MakeButton(m_exposureRow, tr("自动"), CFxButton::kCheckBox);
    m_exposureRowLayout->addWidget(m_exposureLabel);
    m_exposureRowLayout->addWidget(m_exposureSlider, 1);
    m_exposureRowLayout->addWidget(m_exposureEdit);
    m_exposureRowLayout->addWidget(m_autoExposure);
    cameraGrid->addWidget(m_exposureRow);
    m_propertiesButton = MakeButton(cameraBox, tr("视频参数"));
    cameraGrid->addWidget(m_propertiesButton);
    column->addWidget(cameraBox);

    // Crop and colour: one box, a row each.
    column->addWidget(
        Framed(this, {MakeRadioRow(this, m_cropRadios, tr("不切边"), tr("校正去边"), tr("自定义")),
                      MakeRadioRow(this, m_colorRadios, tr("彩色"), tr("灰度"), tr("黑白"))}));

    auto* namingBox = new CXPGroupBox(this);
    auto* naming = new QGridLayout(namingBox);
    Tighten(naming);
    naming->addWidget(
        MakeRadioRow(namingBox, m_namingRadios, tr("固定前缀"), tr("时间命名"), tr("自由命名")), 0,
        0, 1, 2);
    // The combo's items and its edit entry come from the controller set up in ConnectControls.
    m_prefixCombo = new CMyComboBox(namingBox);
    m_numberEdit = new QLineEdit(namingBox);
    m_numberEdit->setObjectName(QStringLiteral("numberEdit"));
    // Eight digits at most and never negative; an emptied field reads as 0 when the edit handler
    // converts it.
    m_numberEdit->setValidator(new QIntValidator(0, 99999999, m_numberEdit));
    naming->addWidget(new CLabel(namingBox, tr("前缀")), 1, 0);
    naming->addWidget(m_prefixCombo, 1, 1);
    naming->addWidget(new CLabel(namingBox, tr("编号")), 2, 0);
    naming->addWidget(m_numberEdit, 2, 1);
    column->addWidget(namingBox);

    auto* optionsBox = new CXPGroupBox(this);
    auto* options = new QVBoxLayout(optionsBox);
    Tighten(options);
    // All four options are check-box buttons; their handlers take the new state from the clicked
    // signal's flag.
    m_mergeCheck = MakeButton(optionsBox, tr("合并图像"), CFxButton::kCheckBox);
    m_pdfCheck = MakeButton(optionsBox, tr("存储为同一PDF文件"), CFxButton::kCheckBox);
    m_tifCheck = MakeButton(optionsBox, tr("存储为多页TIF文件"), CFxButton::kCheckBox);
    m_barcodeCheck = MakeButton(optionsBox, tr("条形码识别"), CFxButton::kCheckBox);
    m_browseButton = MakeButton(optionsBox, tr("浏览图像"));
    for (QWidget* widget :
         {static_cast<QWidget*>(m_mergeCheck), static_cast<QWidget*>(m_pdfCheck),
          static_cast<QWidget*>(m_tifCheck), static_cast<QWidget*>(m_barcodeCheck),
          static_cast<QWidget*>(m_browseButton)}) {
        options->addWidget(widget);
    }
    column->addWidget(optionsBox);

    // The capture button across the column, the others two by two.
    m_bigButtons = new QGridLayout();
    m_bigButtons->setSpacing(4);
    m_captureButton = MakeButton(this, tr("拍摄"));
    // Integer arithmetic: a hint of 30 gives a minimum of 45, a hint of 31 gives 46.
    m_captureButton->setMinimumHeight(m_captureButton->sizeHint().height() * 3 / 2);
    m_capturePdfButton = MakeButton(this, tr("拍摄为PDF"));
    m_copyButton = MakeButton(this, tr("复       印"));
    m_ocrButton = MakeButton(this, tr("文字识别"));
    m_recordButton = MakeButton(this, tr("录像"));
    m_continuousButton = MakeButton(this, tr("连续拍摄"));
    m_settingsButton = MakeButton(this, tr("系统参数"));
    m_exitButton = MakeButton(this, tr("退出程序"));
    m_bigButtons->addWidget(m_captureButton, 0, 0, 1, 2);
    // Cells count from 2, two to a row: the six buttons land at rows 1 to 3, left then right, and
    // cell ends at 8, so the exit button spans row 4.
    int cell = 2;
    for (CFxButton* button : {m_capturePdfButton, m_copyButton, m_ocrButton, m_recordButton,
                              m_continuousButton, m_settingsButton}) {
        m_bigButtons->addWidget(button, cell / 2, cell % 2);
        ++cell;
    }
    m_bigButtons->addWidget(m_exitButton, cell / 2, 0, 1, 2);
    column->addLayout(m_bigButtons);
    // The stretch under the buttons keeps the groups at the top when the column is taller than its
    // contents.
    column->addStretch(1);
    // SetToolTips reaches every control it names, so it can only run once all of them exist.
    SetToolTips();
    // The holder's width plus the vertical bar's, so when the bar appears the contents keep their
    // width; the horizontal bar is off and could not make up for it.
    columnScroll->setMinimumWidth(columnHolder->sizeHint().width() +
                                  columnScroll->verticalScrollBar()->sizeHint().width());
}

void CMainWindow::SetToolTips() {
    // Every control says what it does when the pointer rests on it; the
    // captions are short and some (L90, 180) are only symbols.
    const std::pair<QWidget*, QString> tips[] = {
        {m_exposureSlider, tr("曝光度（自动时由摄像头调节）")},
        {m_exposureEdit, tr("当前曝光值")},
        {m_autoExposure, tr("由摄像头自动调节曝光")},
        {m_propertiesButton, tr("摄像头的全部参数")},
        {m_cropRadios[0], tr("保存整个画面")},
        {m_cropRadios[1], tr("找到页面，裁切并摆正")},
        {m_cropRadios[2], tr("保存画面上拖出的矩形区域")},
        {m_colorRadios[0], tr("彩色保存")},
        {m_colorRadios[1], tr("灰度保存")},
        {m_colorRadios[2], tr("黑白保存（去除杂点）")},
        {m_namingRadios[0], tr("文件名为前缀加编号")},
        {m_namingRadios[1], tr("文件名为拍摄日期和时间")},
        {m_namingRadios[2], tr("每次拍摄时输入文件名")},
        {m_prefixCombo, tr("文件名前缀")},
        {m_numberEdit, tr("下一个文件的编号")},
        {m_mergeCheck, tr("每两页合并为一张图像（如身份证正反面）")},
        {m_pdfCheck, tr("所有页面存入同一个PDF文件")},
        {m_tifCheck, tr("所有页面存入同一个多页TIF文件")},
        {m_barcodeCheck, tr("识别条形码并以其内容命名文件")},
        {m_browseButton, tr("打开保存图像的文件夹")},
        {m_captureButton, tr("拍摄 (空格)")},
        {m_capturePdfButton, tr("拍摄并存为PDF (O)")},
        {m_copyButton, tr("拍摄并打印 (P)")},
        {m_ocrButton, tr("识别页面上的文字")},
        {m_recordButton, tr("录制视频")},
        {m_continuousButton, tr("定时或自动连续拍摄")},
        {m_settingsButton, tr("系统参数设置")},
        {m_exitButton, tr("退出程序 (Ctrl+Q)")},
    };
    for (const auto& [widget, tip] : tips) widget->setToolTip(tip);
}

// Needs BuildControls to have run: every pointer here, the preview's document canvas included, is
// dereferenced.
void CMainWindow::ConnectControls() {
    connect(m_captureButton, &QAbstractButton::clicked, this, &CMainWindow::OnCapture);
    connect(m_capturePdfButton, &QAbstractButton::clicked, this, &CMainWindow::OnCaptureAsPdf);
    connect(m_copyButton, &QAbstractButton::clicked, this, &CMainWindow::OnCopy);
    connect(m_ocrButton, &QAbstractButton::clicked, this, &CMainWindow::OnOcr);
    connect(m_recordButton, &QAbstractButton::clicked, this, &CMainWindow::OnRecord);
    connect(m_continuousButton, &QAbstractButton::clicked, this, &CMainWindow::OnContinuous);
    connect(m_settingsButton, &QAbstractButton::clicked, this, &CMainWindow::OnSettings);
    connect(m_exitButton, &QAbstractButton::clicked, this, &QWidget::close);
    // Ctrl+Q and the exit button both just close the window.
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quit, &QShortcut::activated, this, &QWidget::close);
    auto* undo = new QShortcut(QKeySequence::Undo, this);
    // UndoDelete's result is dropped; it reports through the status line itself when there was
    // something to undo.
    connect(undo, &QShortcut::activated, this, [this] { UndoDelete(); });
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] {
        QMessageBox::information(
            this, windowTitle(),
            tr("空格：拍摄\nO：拍摄为PDF\nP：复印\nCtrl+Z：撤销删除\nCtrl+Q：退出程序\n"
               "F1：本帮助\n\n右键单击缩略图可浏览或删除文件。"));
    });
    connect(m_browseButton, &QAbstractButton::clicked, this, &CMainWindow::OnBrowseImages);
    connect(m_propertiesButton, &QAbstractButton::clicked, this, &CMainWindow::OnPropertyPages);
    // Angles are counted in the R90 direction, so L90 sends 270; each turn is stored straight
    // away.
    connect(m_turn180, &QAbstractButton::clicked, this, [this] {
        OnRotate(180);
        StoreChoices();
    });
    connect(m_turnRight, &QAbstractButton::clicked, this, [this] {
        OnRotate(90);
        StoreChoices();
    });
    connect(m_turnLeft, &QAbstractButton::clicked, this, [this] {
        OnRotate(270);
        StoreChoices();
    });
    connect(m_preview->DocumentCanvas(), &CObjectContainer::cropRectangleChanged, this,
            &CMainWindow::OnCropRectangleDrawn);
    connect(m_switchButton, &QAbstractButton::clicked, this, &CMainWindow::OnSwitchCamera);
    connect(m_focusButton, &QAbstractButton::clicked, this, &CMainWindow::OnFocus);
    connect(m_autoExposure, &QAbstractButton::clicked, this, &CMainWindow::OnAutoExposure);
    connect(m_exposureSlider, &QSlider::valueChanged, this, &CMainWindow::OnExposureSlider);

    // The loop index is the radio's position and the mode value at once; the naming cast takes the
    // enum's values to run 0, 1, 2 in radio order, which RefreshNamingControls reads back the same
    // way.
    for (int mode = 0; mode < 3; ++mode) {
        connect(m_cropRadios[mode], &QAbstractButton::clicked, this, [this, mode] {
            OnCropMode(mode);
            StoreChoices();
        });
        connect(m_colorRadios[mode], &QAbstractButton::clicked, this, [this, mode] {
            OnColorMode(mode);
            StoreChoices();
        });
        connect(m_namingRadios[mode], &QAbstractButton::clicked, this, [this, mode] {
            m_settings.typeOfImageName = static_cast<NamingMode>(mode);
            RefreshNamingControls();
            StoreChoices();
        });
    }
    // The combo's choices and its "编辑..." entry go through the controller;
    // another prefix starts its running number afresh.
    m_prefixController = new CPrefixController(m_prefixCombo, m_settings, this);
    connect(m_prefixController, &CPrefixController::runningNumberReset, this, [this] {
        RefreshNamingControls();
        StoreChoices();
    });
    // textEdited fires on the operator's typing only, not on setText, so RefreshNamingControls
    // rewriting the field does not write back into the settings.
    connect(m_numberEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_settings.index = text.toInt();
        StoreChoices();
    });

    // The choice is stored before the merge window opens.
    connect(m_mergeCheck, &QAbstractButton::clicked, this, [this](bool on) {
        m_settings.merge = on;
        StoreChoices();
        if (on) OnMergeWindow();
    });
    // The two document checks exclude each other by hand; setChecked emits no clicked signal, so
    // unticking the other does not run its handler and reset the mode to none. Unticking either
    // one leaves no document mode.
    connect(m_pdfCheck, &QAbstractButton::clicked, this, [this](bool on) {
        m_settings.pdfOrTif = on ? DocumentMode::kPdf : DocumentMode::kNone;
        if (on) m_tifCheck->setChecked(false);
        StoreChoices();
    });
    connect(m_tifCheck, &QAbstractButton::clicked, this, [this](bool on) {
        m_settings.pdfOrTif = on ? DocumentMode::kMultiPageTif : DocumentMode::kNone;
        if (on) m_pdfCheck->setChecked(false);
        StoreChoices();
    });
    connect(m_barcodeCheck, &QAbstractButton::clicked, this, [this](bool on) {
        m_settings.recognize = on;
        StoreChoices();
    });

    // The accelerators work wherever the focus is in this window, an edit
    // included: they are looked at before any control sees the key.
    qApp->installEventFilter(this);
}

bool CMainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Key presses to widgets in other top-level windows, dialogs among them, go on untouched.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Only Shift and the keypad flag may be held: Shift+P still copies, while Ctrl+Z and Ctrl+Q
    // pass on to their shortcuts.
    if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return false;
    // Holding a key down would queue a capture per repeat.
    switch (key->key()) {
        // The accelerator keys are eaten even on auto-repeat, so a held key neither queues repeats
        // nor types into a focused edit; a space cannot be typed into an edit in this window.
        case Qt::Key_Space:
            if (!key->isAutoRepeat()) OnCapture();
            return true;
        case Qt::Key_O:
            if (!key->isAutoRepeat()) OnCaptureAsPdf();
            return true;
        case Qt::Key_P:
            if (!key->isAutoRepeat()) OnCopy();
            return true;
        default:
            return false;
    }
}

void CMainWindow::ApplyOemTexts() {
    // The title changes only when the profile has one; otherwise the window keeps its title.
    if (!m_profile.Title().empty()) {
        setWindowTitle(QStringLiteral("%1 (Ver%2.%3.%4.%5)")
                           .arg(QString::fromStdString(m_profile.Title()))
                           .arg(1)
                           .arg(6)
                           .arg(4)
                           .arg(0));
    }
    // The owner line shows only when the profile asks for it and gives text; either missing hides
    // it.
    if (m_profile.ShowOwnerLine() && !m_profile.OwnerText().empty()) {
        m_ownerLine->setText(QString::fromStdString(m_profile.OwnerText()));
        m_ownerLine->show();
    } else {
        m_ownerLine->hide();
    }
}

void CMainWindow::ApplyVid1772Layout() {
    // Both ids are compared as strings, and both must match.
    if (m_settings.docVid != "1772" || m_settings.docPid != "1012") return;
    // This stand has no recording and fixed exposure: the capture column
    // closes up and the turn buttons take the freed row.
    m_recordButton->hide();
    m_exposureLabel->hide();
    m_exposureSlider->hide();
    m_exposureEdit->hide();
    m_autoExposure->hide();
    m_bigButtons->setSpacing(6);
    m_exposureRowLayout->setSpacing(25);
    // addWidget moves the buttons into the exposure row's widget, so the turn row, now empty, can
    // be hidden without taking them with it.
    for (CFxButton* button : {m_turnLeft, m_turn180, m_turnRight, m_switchButton, m_focusButton}) {
        m_exposureRowLayout->addWidget(button);
    }
    m_turnRow->hide();
}

void CMainWindow::RefreshNamingControls() {
    // A mode outside 0 to 2 leaves the radios as they were; free naming greys out the prefix and
    // number, and the number is rewritten from the setting in every mode.
    const int mode = static_cast<int>(m_settings.typeOfImageName);
    if (mode >= 0 && mode < 3) m_namingRadios[mode]->setChecked(true);
    const bool free = m_settings.typeOfImageName == NamingMode::kFreeName;
    m_prefixCombo->setEnabled(!free);
    m_numberEdit->setEnabled(!free);
    m_numberEdit->setText(QString::number(m_settings.index));
}

}  // namespace velmora
