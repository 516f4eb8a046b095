// A harness until the main window exists: the application with its
// language, and one window with the preview canvas playing the virtual
// camera (the bundled sample scenes, or the picture, folder or video given
// as the first argument), the page outline on, the quarter-turn buttons and
// the custom crop rectangle.
#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "app/camera_event_bridge.h"
#include "app/fx_button.h"
#include "app/label.h"
#include "app/object_container.h"
#include "app/translation.h"
#include "camera/camera_startup.h"
#include "camera/capture_device.h"
#include "output/settings_location.h"
#include "output/system_settings.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    velmora::SystemSettings settings;
    settings.ini = velmora::IniFile(velmora::DefaultSettingsPath());
    settings.Load();
    velmora::InstallLanguage(application, settings.language);

    const QStringList arguments = QApplication::arguments();
    velmora::AddVirtualCamera(arguments.size() > 1 ? arguments.at(1).toStdString() : std::string());
    const velmora::VirtualCameraConfig virtualCamera;
    // The camera outlives the window that draws its frames; the bridge
    // belongs to the application.
    auto* events = new velmora::CCameraEventBridge(&application);
    velmora::CCaptureDevice camera(events->CameraSink());

    QWidget window;
    window.setWindowTitle(QStringLiteral("Velmora"));
    auto* layout = new QVBoxLayout(&window);
    auto* canvas = new velmora::CObjectContainer(&window);
    canvas->setMinimumSize(640, 480);
    layout->addWidget(canvas, 1);
    auto* row = new QHBoxLayout();
    layout->addLayout(row);
    auto* left = new velmora::CFxButton(&window);
    left->SetCaption(QStringLiteral("L90"));
    left->setToolTip(QCoreApplication::translate("PreviewHarness", "左转90°"));
    auto* flip = new velmora::CFxButton(&window);
    flip->SetCaption(QStringLiteral("180"));
    flip->setToolTip(QCoreApplication::translate("PreviewHarness", "上下翻转"));
    auto* right = new velmora::CFxButton(&window);
    right->SetCaption(QStringLiteral("R90"));
    right->setToolTip(QCoreApplication::translate("PreviewHarness", "右转90°"));
    auto* custom = new velmora::CFxButton(&window, velmora::CFxButton::kCheckBox);
    custom->SetCaption(QCoreApplication::translate("PreviewHarness", "自定义"));
    auto* status = new velmora::CLabel(&window);
    for (QWidget* widget : {static_cast<QWidget*>(left), static_cast<QWidget*>(flip),
                            static_cast<QWidget*>(right), static_cast<QWidget*>(custom)}) {
        row->addWidget(widget);
    }
    row->addWidget(status, 1);

    if (camera.BuildGraph(virtualCamera.vid, virtualCamera.pid, std::nullopt, false, 0) !=
            velmora::BuildStatus::kOk ||
        !camera.Run()) {
        status->setText(QCoreApplication::translate(
            "PreviewHarness", "没有找到高拍仪设备，请检查高拍仪设备是否连接正确"));
        status->SetTextColor(Qt::red);
    }
    camera.SetOverlay(true, false);
    canvas->SetFrameSource([&camera] { return camera.GetDisplayImage(); });
    QObject::connect(events, &velmora::CCameraEventBridge::newFrame, canvas,
                     &velmora::CObjectContainer::NewFrameAvailable);
    QObject::connect(events, &velmora::CCameraEventBridge::deviceLost, status, [status] {
        status->setText(
            QCoreApplication::translate("PreviewHarness", "高拍仪设备被拔出或接触不良，请检查！"));
        status->SetFlash(velmora::CLabel::kFlashText);
    });
    auto turn = [&camera, canvas](int degrees) {
        camera.SetRotation(camera.GetRotation() + degrees);
        canvas->RotateBy(degrees);
    };
    QObject::connect(left, &QAbstractButton::clicked, canvas, [turn] { turn(270); });
    QObject::connect(flip, &QAbstractButton::clicked, canvas, [turn] { turn(180); });
    QObject::connect(right, &QAbstractButton::clicked, canvas, [turn] { turn(90); });
    QObject::connect(custom, &QAbstractButton::toggled, canvas, [&camera, canvas](bool on) {
        // The custom rectangle replaces the detected outline.
        camera.SetOverlay(!on, false);
        if (on) {
            canvas->EnterRectangleMode();
        } else {
            canvas->LeaveRectangleMode();
        }
    });

    window.resize(1024, 820);
    window.show();
    const int result = QApplication::exec();
    camera.Teardown();
    return result;
}
