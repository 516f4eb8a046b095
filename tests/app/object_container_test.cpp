// The preview canvas driven with the mouse: the custom crop rectangle drawn,
// moved and resized at several zooms and after turns, in picture pixels;
// its washed-out exterior; frames shown by reference.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <memory>

#include "app/object_container.h"
#include "app/track_rectangle.h"

using velmora::CObjectContainer;
using velmora::IntRect;

namespace {

void SendMouse(QWidget* widget, QEvent::Type type, QPoint position, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(position), widget->mapToGlobal(QPointF(position)), button,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Hovers over the start, presses, moves there in small steps, releases.
void Drag(QWidget* widget, QPoint from, QPoint to) {
    SendMouse(widget, QEvent::MouseMove, from, Qt::NoButton);
    SendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    constexpr int kSteps = 5;
    for (int i = 1; i <= kSteps; ++i) {
        SendMouse(widget, QEvent::MouseMove, from + (to - from) * i / kSteps, Qt::LeftButton);
    }
    SendMouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

void Wheel(QWidget* widget, QPoint position, int notches) {
    QWheelEvent event(QPointF(position), widget->mapToGlobal(QPointF(position)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(widget, &event);
}

QPoint CanvasPoint(const CObjectContainer& canvas, QPointF imagePoint) {
    return canvas.View().ImageToCanvas(imagePoint).toPoint();
}

QString Describe(const IntRect& r) {
    return QStringLiteral("(%1,%2,%3,%4)").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
}

// A canvas of the given size in a shown window, showing a black frame.
struct CanvasFixture {
    QWidget window;
    CObjectContainer* canvas;
    CanvasFixture(QSize canvasSize, QSize frameSize) : canvas(new CObjectContainer(&window)) {
        window.resize(canvasSize);
        canvas->setGeometry(QRect(QPoint(0, 0), canvasSize));
        window.show();
        canvas->SetFrame(
            cv::Mat(frameSize.height(), frameSize.width(), CV_8UC3, cv::Scalar::all(0)));
    }
};

}  // namespace

namespace QTest {
template <>
char* toString(const IntRect& rect) {
    return qstrdup(qPrintable(Describe(rect)));
}
}  // namespace QTest

class ObjectContainerTest : public QObject {
    Q_OBJECT

private slots:
    // Drawing from (100, 100) to (300, 250) at scale 0.5: one screen pixel
    // covers two picture pixels, and the point stands for their middle.
    void DrawAtHalfScale() {
        CanvasFixture fixture({640, 480}, {1280, 960});
        QCOMPARE(fixture.canvas->View().Scale(), 0.5f);
        fixture.canvas->EnterRectangleMode();
        Drag(fixture.canvas, {100, 100}, {300, 250});
        QCOMPARE(fixture.canvas->GetCropRectangle(), (IntRect{201, 201, 601, 501}));
        QVERIFY(fixture.canvas->DrawObject()->IsSelected());
    }

    // The same picture rectangle, drawn at the canvas points that show it,
    // comes out in picture pixels at any zoom.
    void DrawAtZooms_data() {
        QTest::addColumn<int>("notches");
        QTest::addColumn<float>("scale");
        QTest::newRow("fit") << 0 << 0.5f;
        QTest::newRow("scale 1") << 1 << 1.0f;
        QTest::newRow("scale 2") << 2 << 2.0f;
    }
    void DrawAtZooms() {
        QFETCH(int, notches);
        QFETCH(float, scale);
        CanvasFixture fixture({640, 480}, {1280, 960});
        // Zoom around the rectangle's middle so all of it stays in view.
        Wheel(fixture.canvas, CanvasPoint(*fixture.canvas, {640, 480}), notches);
        QCOMPARE(fixture.canvas->View().Scale(), scale);
        fixture.canvas->EnterRectangleMode();
        const QRectF wanted(QPointF(560, 430), QPointF(720, 540));
        Drag(fixture.canvas, CanvasPoint(*fixture.canvas, wanted.topLeft()),
             CanvasPoint(*fixture.canvas, wanted.bottomRight()));
        const IntRect got = fixture.canvas->GetCropRectangle();
        // A screen pixel covers 1 / scale picture pixels.
        const double tolerance = 1.0 / scale + 1.0;
        QVERIFY2(std::abs(got.left - wanted.left()) <= tolerance &&
                     std::abs(got.top - wanted.top()) <= tolerance &&
                     std::abs(got.right - wanted.right()) <= tolerance &&
                     std::abs(got.bottom - wanted.bottom()) <= tolerance,
                 qPrintable(Describe(got)));
    }

    // A stored rectangle follows the picture through a turn.
    void TurnMovesTheRectangle_data() {
        QTest::addColumn<int>("degrees");
        QTest::addColumn<IntRect>("expected");
        QTest::newRow("90") << 90 << IntRect{399, 10, 779, 300};
        QTest::newRow("270") << 270 << IntRect{20, 699, 400, 989};
        QTest::newRow("180") << 180 << IntRect{699, 399, 989, 779};
        QTest::newRow("360") << 360 << IntRect{10, 20, 300, 400};
    }
    void TurnMovesTheRectangle() {
        QFETCH(int, degrees);
        QFETCH(IntRect, expected);
        CanvasFixture fixture({640, 480}, {1000, 800});
        fixture.canvas->EnterRectangleMode();
        fixture.canvas->SetCropRectangle(10, 20, 300, 400);
        for (int turned = 0; turned < degrees; turned += 90) fixture.canvas->Rotate90();
        QCOMPARE(fixture.canvas->GetCropRectangle(), expected);
        QCOMPARE(fixture.canvas->Rotation(), degrees % 360);
        const bool quarter = degrees % 180 == 90;
        QCOMPARE(fixture.canvas->Frame().cols, quarter ? 800 : 1000);
    }

    // Handles resize, the inside moves; an edge dragged across the
    // opposite one swaps with it and keeps following the mouse.
    void HandlesAndMoving_data() {
        QTest::addColumn<QPoint>("grab");
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<IntRect>("expected");
        QTest::newRow("left edge past the right")
            << QPoint(100, 150) << QPoint(250, 150) << IntRect{200, 100, 250, 200};
        QTest::newRow("top edge past the bottom")
            << QPoint(150, 100) << QPoint(150, 260) << IntRect{100, 200, 200, 260};
        QTest::newRow("bottom-right corner")
            << QPoint(199, 199) << QPoint(239, 219) << IntRect{100, 100, 240, 220};
        QTest::newRow("top-left corner past both")
            << QPoint(100, 100) << QPoint(260, 230) << IntRect{200, 200, 260, 230};
        QTest::newRow("inside moves it")
            << QPoint(150, 150) << QPoint(180, 170) << IntRect{130, 120, 230, 220};
    }
    void HandlesAndMoving() {
        QFETCH(QPoint, grab);
        QFETCH(QPoint, release);
        QFETCH(IntRect, expected);
        CanvasFixture fixture({640, 480}, {640, 480});  // scale 1: canvas = picture pixels
        QCOMPARE(fixture.canvas->View().Scale(), 1.0f);
        fixture.canvas->EnterRectangleMode();
        fixture.canvas->SetCropRectangle(100, 100, 200, 200);
        // A click on it selects it.
        SendMouse(fixture.canvas, QEvent::MouseButtonPress, {150, 150}, Qt::LeftButton);
        SendMouse(fixture.canvas, QEvent::MouseButtonRelease, {150, 150}, Qt::NoButton);
        QVERIFY(fixture.canvas->DrawObject()->IsSelected());
        Drag(fixture.canvas, grab, release);
        QCOMPARE(fixture.canvas->GetCropRectangle(), expected);
    }

    void ClickOutsideAndDoubleClick() {
        CanvasFixture fixture({640, 480}, {640, 480});
        QSignalSpy doubleClicks(fixture.canvas, &CObjectContainer::doubleClicked);
        fixture.canvas->EnterRectangleMode();
        fixture.canvas->SetCropRectangle(100, 100, 200, 200);
        SendMouse(fixture.canvas, QEvent::MouseButtonPress, {150, 150}, Qt::LeftButton);
        SendMouse(fixture.canvas, QEvent::MouseButtonRelease, {150, 150}, Qt::NoButton);
        QVERIFY(fixture.canvas->DrawObject()->IsSelected());
        // Clicking elsewhere deselects, and does not move the rectangle.
        Drag(fixture.canvas, {400, 400}, {420, 410});
        QVERIFY(!fixture.canvas->DrawObject()->IsSelected());
        QCOMPARE(fixture.canvas->GetCropRectangle(), (IntRect{100, 100, 200, 200}));
        SendMouse(fixture.canvas, QEvent::MouseButtonPress, {150, 150}, Qt::LeftButton);
        SendMouse(fixture.canvas, QEvent::MouseButtonRelease, {150, 150}, Qt::NoButton);
        SendMouse(fixture.canvas, QEvent::MouseButtonDblClick, {150, 150}, Qt::LeftButton);
        QCOMPARE(doubleClicks.count(), 1);
        QVERIFY(!fixture.canvas->DrawObject()->IsSelected());
        // Outside rectangle mode there is no rectangle to report or set.
        fixture.canvas->LeaveRectangleMode();
        QCOMPARE(fixture.canvas->GetCropRectangle(), IntRect{});
        fixture.canvas->SetCropRectangle(1, 2, 3, 4);
        QCOMPARE(fixture.canvas->GetCropRectangle(), IntRect{});
    }

    // Outside the rectangle the picture is washed halfway to white, the
    // border is half the line colour, inside the picture is untouched. The
    // frame itself never changes.
    void WashedOutExterior() {
        CanvasFixture fixture({640, 480}, {640, 480});
        const cv::Mat frame = fixture.canvas->Frame();
        fixture.canvas->EnterRectangleMode();
        fixture.canvas->SetCropRectangle(100, 100, 300, 300);
        const QImage shot = fixture.canvas->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        auto pixel = [&](int x, int y) { return shot.pixelColor(QPoint(x, y) * ratio); };
        const QColor outside = pixel(50, 50);
        QVERIFY2(std::abs(outside.red() - 128) <= 2 && outside.red() == outside.blue(),
                 qPrintable(outside.name()));
        QCOMPARE(pixel(200, 200), QColor(0, 0, 0));
        const QColor border = pixel(98, 200);
        QVERIFY2(border.blue() >= 120 && border.red() <= 5, qPrintable(border.name()));
        double high = 0;
        cv::minMaxLoc(frame.reshape(1), nullptr, &high);
        QCOMPARE(high, 0.0);
    }

    // The picture is scaled for the screen's density, not for logical
    // pixels: a 128 x 96 one-pixel checkerboard fitted into a 64 x 48
    // canvas (scale 0.5) shows every picture pixel on its own device pixel
    // on a density-2 screen, and averages to grey on a density-1 screen.
    void DrawsAtTheScreensDensity() {
        CanvasFixture fixture({64, 48}, {128, 96});
        cv::Mat checker(96, 128, CV_8UC3);
        for (int y = 0; y < 96; ++y) {
            for (int x = 0; x < 128; ++x)
                checker.at<cv::Vec3b>(y, x) = cv::Vec3b::all((x + y) % 2 ? 250 : 10);
        }
        fixture.canvas->SetFrame(checker);
        QCOMPARE(fixture.canvas->View().Scale(), 0.5f);
        const QImage shot = fixture.canvas->grab().toImage();
        const int ratio = qRound(shot.devicePixelRatio());
        QCOMPARE(shot.width(), 64 * ratio);
        for (int y = 2; y < shot.height() - 2; ++y) {
            for (int x = 2; x < shot.width() - 2; ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (ratio == 2) {
                    QVERIFY2(c.red() == ((x + y) % 2 ? 250 : 10),
                             qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(c.name())));
                } else {
                    QVERIFY2(std::abs(c.red() - 130) <= 10,
                             qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(c.name())));
                }
            }
        }
    }

    // The canvas keeps the frame it is given, pixels shared, and refits
    // when the frame size changes.
    void FramesAreSharedNotCopied() {
        CanvasFixture fixture({640, 480}, {1280, 960});
        cv::Mat published(960, 1280, CV_8UC3, cv::Scalar(10, 20, 30));
        fixture.canvas->SetFrameSource([&published] { return published; });
        Wheel(fixture.canvas, {320, 240}, 2);
        QVERIFY(!fixture.canvas->View().IsFitMode());
        fixture.canvas->NewFrameAvailable();
        QCOMPARE(static_cast<const void*>(fixture.canvas->Frame().data),
                 static_cast<const void*>(published.data));
        QVERIFY(!fixture.canvas->View().IsFitMode());  // same size: the zoom stays
        published = cv::Mat(480, 640, CV_8UC1, cv::Scalar(5));
        fixture.canvas->NewFrameAvailable();
        QVERIFY(fixture.canvas->View().IsFitMode());
        QCOMPARE(fixture.canvas->View().Image(), QSize(640, 480));
        const QImage shot = fixture.canvas->grab().toImage();
        QCOMPARE(shot.pixelColor(QPoint(320, 240) * shot.devicePixelRatio()), QColor(5, 5, 5));
    }
};

QTEST_MAIN(ObjectContainerTest)
#include "object_container_test.moc"
