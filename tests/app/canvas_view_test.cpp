// Zoom steps, fit mode, placement, panning and quarter turns of the preview
// canvas's geometry, and the mapping between canvas and picture points.
#include <QTest>

#include "app/canvas_view.h"

using velmora::CCanvasView;

namespace {

// Every test starts from this state: a canvas of the given size showing a picture of the given
// size in fit mode, returned by value.
CCanvasView Fitted(QSize canvas, QSize image) {
    CCanvasView view;
    view.Resize(canvas);
    view.SetImage(image);
    view.ShowFitted();
    return view;
}

}  // namespace

// QTEST_MAIN runs each private slot as a test, and each slot ending in _data supplies the rows for
// the slot of the same name.
class CanvasViewTest : public QObject {
    Q_OBJECT

private slots:
    void FitScale_data() {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<float>("expected");
        // 2592 x 1944 has the same 4:3 shape as 640 x 480, so both sides give 640/2592 = 480/1944
        // ≈ 0.247.
        QTest::newRow("camera frame in a small canvas")
            << QSize(640, 480) << QSize(2592, 1944) << 480.0f / 1944.0f;
        // The width gives 640/1280 = 0.5 and the height 480/480 = 1, so the smaller one, 0.5, is
        // used.
        QTest::newRow("width limits") << QSize(640, 480) << QSize(1280, 480) << 0.5f;
        // The picture would fit at 2, but the fitted scale is held at 1.
        QTest::newRow("never above 1") << QSize(1280, 960) << QSize(640, 480) << 1.0f;
        QTest::newRow("zero-width canvas") << QSize(0, 480) << QSize(640, 480) << 1.0f;
    }
    void FitScale() {
        QFETCH(QSize, canvas);
        QFETCH(QSize, image);
        QFETCH(float, expected);
        const CCanvasView view = Fitted(canvas, image);
        // QCOMPARE on floats compares fuzzily, so 480.0f / 1944.0f need not match the view's
        // arithmetic bit for bit.
        QCOMPARE(view.Scale(), expected);
        QVERIFY(view.IsFitMode());
        // The whole picture is shown, centred (a canvas of no width shows
        // nothing).
        const QSize scaled = view.ScaledSize();
        if (canvas.width() == 0) {
            QCOMPARE(view.View().width(), 0);
            return;
        }
        // View is the shown part in scaled-picture coordinates and Destination is where it lands
        // on the canvas. For the "width limits" row the scaled picture is 640 x 240, placed at (0,
        // 120).
        QCOMPARE(view.View(), QRect(QPoint(0, 0), scaled));
        QCOMPARE(view.Destination().topLeft(), QPoint((canvas.width() - scaled.width()) / 2,
                                                      (canvas.height() - scaled.height()) / 2));
    }

    void WheelSteps_data() {
        QTest::addColumn<QString>("notches");  // u = wheel up, d = wheel down
        QTest::addColumn<QList<float>>("scales");
        QTest::addColumn<QList<bool>>("fit");
        const float fit = 480.0f / 1944.0f;
        // From fit (≈0.247), the first notch up gives 0.25, then 0.5 and 1, then whole steps to 8.
        // The eleventh notch stays at 8.
        QTest::newRow("up from fit to the top")
            << "uuuuuuuuuuu" << QList<float>{0.25f, 0.5f, 1, 2, 3, 4, 5, 6, 7, 8, 8}
            << QList<bool>{false, false, false, false, false, false,
                           false, false, false, false, false};
        // Below 0.25 a notch down does not go to a smaller fixed step; it goes back to fit mode at
        // the fitted scale.
        QTest::newRow("down from 2 back into fit")
            << "uuuudddd" << QList<float>{0.25f, 0.5f, 1, 2, 1, 0.5f, 0.25f, fit}
            << QList<bool>{false, false, false, false, false, false, false, true};
        QTest::newRow("down in fit mode does nothing")
            << "dd" << QList<float>{fit, fit} << QList<bool>{true, true};
    }
    void WheelSteps() {
        QFETCH(QString, notches);
        QFETCH(QList<float>, scales);
        QFETCH(QList<bool>, fit);
        CCanvasView view = Fitted({640, 480}, {2592, 1944});
        for (int i = 0; i < notches.size(); ++i) {
            const QPoint centre(320, 240);
            if (notches[i] == QLatin1Char('u')) {
                view.WheelUp(centre);
            } else {
                view.WheelDown(centre);
            }
            QCOMPARE(view.Scale(), scales[i]);
            QCOMPARE(view.IsFitMode(), fit[i]);
            // The view never leaves the scaled picture.
            const QSize scaled = view.ScaledSize();
            // The view stays inside the scaled picture, and equal View and Destination sizes mean
            // the scaled picture is copied to the canvas one to one.
            QVERIFY(QRect(QPoint(0, 0), scaled).contains(view.View()));
            QCOMPARE(view.View().size(), view.Destination().size());
        }
    }

    // Zooming keeps the picture point under the mouse where it was.
    void ZoomKeepsThePointUnderTheMouse_data() {
        QTest::addColumn<QPoint>("mouse");
        QTest::addColumn<int>("notches");
        QTest::newRow("off centre, one notch") << QPoint(100, 90) << 1;
        QTest::newRow("off centre, four notches") << QPoint(500, 400) << 4;
        QTest::newRow("near a corner, eight notches") << QPoint(20, 30) << 8;
    }
    void ZoomKeepsThePointUnderTheMouse() {
        QFETCH(QPoint, mouse);
        QFETCH(int, notches);
        CCanvasView view = Fitted({640, 480}, {2592, 1944});
        for (int i = 0; i < notches; ++i) {
            const QPointF before = view.CanvasToImage(mouse);
            view.WheelUp(mouse);
            const QPointF after = view.CanvasToImage(mouse);
            // Within the rounding of the anchor (half a picture pixel, and
            // half a screen pixel at the new scale) unless the view had to
            // stop at the picture's edge.
            const double tolerance = 0.5 + 0.5 / view.Scale() + 1e-6;
            const QRect scaled(QPoint(0, 0), view.ScaledSize());
            // A view touching any side of the scaled picture has been pushed back inside, so the
            // point under the mouse may move. Such steps skip the drift check.
            const bool atEdge = view.View().left() == 0 || view.View().top() == 0 ||
                                view.View().right() == scaled.right() ||
                                view.View().bottom() == scaled.bottom();
            if (!atEdge) {
                QVERIFY2(std::abs(before.x() - after.x()) <= tolerance &&
                             std::abs(before.y() - after.y()) <= tolerance,
                         qPrintable(QStringLiteral("(%1,%2) -> (%3,%4)")
                                        .arg(before.x())
                                        .arg(before.y())
                                        .arg(after.x())
                                        .arg(after.y())));
            }
            // Mapping canvas to picture and back is exact at every step, at an edge or not.
            QCOMPARE(view.ImageToCanvas(view.CanvasToImage(mouse)), QPointF(mouse));
        }
    }

    void PanStaysInsideThePicture() {
        CCanvasView view = Fitted({640, 480}, {2592, 1944});
        // At the fitted scale the whole picture is shown, so there is nothing to move and Pan
        // returns false.
        QVERIFY(!view.Pan({10, 10}));                          // fit mode: nothing to drag
        // Three notches up from fit go 0.25, 0.5, 1.
        for (int i = 0; i < 3; ++i) view.WheelUp({320, 240});  // scale 1
        const QRect start = view.View();
        QVERIFY(view.Pan({-50, 30}));
        // The view moves opposite to the drag: (-50, 30) shifts it by (50, -30).
        QCOMPARE(view.View(), start.translated(50, -30));
        view.Pan({100000, 100000});  // far past the top-left corner
        QCOMPARE(view.View().topLeft(), QPoint(0, 0));
        view.Pan({-100000, -100000});
        // At scale 1 the scaled picture is 2592 x 1944, and QRect's bottom-right is inclusive:
        // (2591, 1943).
        QCOMPARE(view.View().bottomRight(), QPoint(2591, 1943));
        // The view already sits in the bottom-right corner, so it does not move and Pan returns
        // false.
        QVERIFY(!view.Pan({-5, -5}));
    }

    void ResizeRefitsOrKeepsTheScale() {
        CCanvasView view = Fitted({640, 480}, {2592, 1944});
        // In fit mode a resize refits: 1296/2592 = 972/1944 = 0.5.
        view.Resize({1296, 972});
        QCOMPARE(view.Scale(), 0.5f);
        QVERIFY(view.IsFitMode());
        // One notch up from 0.5 gives 1 and leaves fit mode.
        view.WheelUp({648, 486});  // scale 1
        // Outside fit mode a resize keeps the scale and the view takes the canvas size.
        view.Resize({800, 600});
        QCOMPARE(view.Scale(), 1.0f);
        QCOMPARE(view.View().size(), QSize(800, 600));
        view.Resize({4000, 3000});  // larger than the picture: centred
        QCOMPARE(view.View(), QRect(0, 0, 2592, 1944));
        // The whole 2592 x 1944 picture is centred on the canvas at (704, 528).
        QCOMPARE(view.Destination().topLeft(), QPoint((4000 - 2592) / 2, (3000 - 1944) / 2));
    }

    // The view centre follows the picture through a quarter turn.
    void TurnKeepsTheViewCentre_data() {
        QTest::addColumn<int>("degrees");
        QTest::addColumn<QPointF>("expected");  // the old centre (cx, cy) after the turn
        // The view is centred on picture pixel (600, 400) of 2000 x 1200.
        QTest::newRow("90") << 90 << QPointF(1200 - 400 - 1, 600);
        QTest::newRow("270") << 270 << QPointF(400, 2000 - 600 - 1);
        QTest::newRow("180") << 180 << QPointF(2000 - 600 - 1, 1200 - 400 - 1);
    }
    void TurnKeepsTheViewCentre() {
        QFETCH(int, degrees);
        QFETCH(QPointF, expected);
        CCanvasView view = Fitted({400, 300}, {2000, 1200});
        // The fitted scale is min(400/2000, 300/1200) = 0.2. Four notches up then go 0.25, 0.5, 1,
        // 2.
        for (int i = 0; i < 4; ++i) view.WheelUp({200, 150});  // scale 2: not fit
        QCOMPARE(view.Scale(), 2.0f);
        // Puts picture pixel (600, 400) under canvas point (200, 150), the canvas centre.
        view.Place({600, 400}, {200, 150});
        QCOMPARE(view.CanvasToImage({200, 150}), QPointF(600, 400));
        view.Turned(degrees);
        QCOMPARE(view.Image(), degrees == 180 ? QSize(2000, 1200) : QSize(1200, 2000));
        QCOMPARE(view.Scale(), 2.0f);
        const QPointF centre = view.CanvasToImage({200, 150});
        // One picture pixel of slack is allowed, for the rounding of the centre.
        QVERIFY2(
            std::abs(centre.x() - expected.x()) <= 1 && std::abs(centre.y() - expected.y()) <= 1,
            qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
    }

    void TurnInFitModeRefits() {
        CCanvasView view = Fitted({640, 480}, {2592, 1944});
        view.Turned(90);
        QVERIFY(view.IsFitMode());
        // After the turn the picture is 1944 x 2592, and min(640/1944, 480/2592) = 480/2592 ≈
        // 0.185.
        QCOMPARE(view.Scale(), 480.0f / 2592.0f);
        QCOMPARE(view.View().size(), view.ScaledSize());
    }
};

// A Q_OBJECT class declared in a .cpp needs the moc output included below, and QTEST_MAIN supplies
// main().
QTEST_MAIN(CanvasViewTest)
#include "canvas_view_test.moc"
