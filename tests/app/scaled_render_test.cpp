// Scaling the visible part of a frame for the canvas: averaging when
// reducing, whole aligned pixel blocks when enlarging by an integer, any
// channel count, in place into a caller's buffer.
#include <QTest>
#include <opencv2/imgproc.hpp>

#include "app/scaled_render.h"

using velmora::RenderBuffers;
using velmora::RenderScaled;

namespace {

// A one-pixel black and white checkerboard: the worst case for reduction
// without averaging (it aliases into stripes or flat black or white).
cv::Mat Checkerboard(cv::Size size) {
    cv::Mat board(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x)
            board.at<cv::Vec3b>(y, x) = cv::Vec3b::all((x + y) % 2 ? 255 : 0);
    }
    return board;
}

// Every pixel a different colour, so a misplaced block shows.
cv::Mat Gradient(cv::Size size) {
    cv::Mat image(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(x % 256, y % 256, (x * 7 + y) % 256);
    }
    return image;
}

}  // namespace

class ScaledRenderTest : public QObject {
    Q_OBJECT

private slots:
    void ReductionAverages_data() {
        QTest::addColumn<double>("scale");
        QTest::newRow("fit of a 2592 frame in 1280") << 1280.0 / 2592.0;
        QTest::newRow("half") << 0.5;
        QTest::newRow("three quarters") << 0.75;
        QTest::newRow("an eighth") << 0.125;
    }
    void ReductionAverages() {
        QFETCH(double, scale);
        const cv::Mat board = Checkerboard({648, 488});
        const cv::Rect region(0, 0, static_cast<int>(648 * scale), static_cast<int>(488 * scale));
        cv::Mat target;
        RenderBuffers buffers;
        QVERIFY(RenderScaled(board, scale, region, target, buffers));
        QCOMPARE(target.type(), CV_8UC4);
        QCOMPARE(target.size(), region.size());
        // Every shown pixel stands for a mix of black and white: grey, not
        // aliased black or white. Bilinear interpolation alone at 3/4 mixes
        // only neighbouring pixels, so its greys spread wider.
        const double spread = scale > 0.5 ? 80 : 30;
        double low = 255, high = 0;
        std::vector<cv::Mat> planes;
        cv::split(target, planes);
        cv::minMaxLoc(planes[0], &low, &high);
        QVERIFY2(low >= 127.5 - spread && high <= 127.5 + spread,
                 qPrintable(QStringLiteral("%1..%2").arg(low).arg(high)));
        cv::minMaxLoc(planes[3], &low, &high);
        QCOMPARE(low, 255.0);  // opaque
    }

    // Integer zoom: each picture pixel is a whole block, aligned to the
    // picture, whatever part of it is rendered.
    void EnlargementRepeatsAlignedBlocks_data() {
        QTest::addColumn<int>("factor");
        QTest::addColumn<QRect>("region");
        QTest::newRow("x3 from an odd offset") << 3 << QRect(7, 5, 40, 31);
        QTest::newRow("x2 at the picture's edge") << 2 << QRect(100, 60, 28, 20);
        QTest::newRow("x8 inside one pixel") << 8 << QRect(17, 9, 5, 3);
    }
    void EnlargementRepeatsAlignedBlocks() {
        QFETCH(int, factor);
        QFETCH(QRect, region);
        const cv::Mat image = Gradient({64, 40});
        cv::Mat target;
        RenderBuffers buffers;
        QVERIFY(RenderScaled(image, factor,
                             cv::Rect(region.x(), region.y(), region.width(), region.height()),
                             target, buffers));
        for (int y = 0; y < region.height(); ++y) {
            for (int x = 0; x < region.width(); ++x) {
                const cv::Vec3b source =
                    image.at<cv::Vec3b>((region.y() + y) / factor, (region.x() + x) / factor);
                const cv::Vec4b shown = target.at<cv::Vec4b>(y, x);
                QVERIFY2(shown[0] == source[0] && shown[1] == source[1] && shown[2] == source[2],
                         qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
            }
        }
    }

    // Grey and four-channel frames come out as opaque or as-is BGRA, written
    // into the caller's buffer (the canvas's QImage) without reallocating.
    void ChannelsAndInPlaceTarget_data() {
        QTest::addColumn<int>("type");
        QTest::newRow("grey") << CV_8UC1;
        QTest::newRow("BGR") << CV_8UC3;
        QTest::newRow("BGRA") << CV_8UC4;
    }
    void ChannelsAndInPlaceTarget() {
        QFETCH(int, type);
        cv::Mat image(30, 40, type, cv::Scalar::all(90));
        std::vector<uint8_t> pixels(20 * 15 * 4, 0);
        cv::Mat target(15, 20, CV_8UC4, pixels.data());
        RenderBuffers buffers;
        QVERIFY(RenderScaled(image, 0.5, cv::Rect(0, 0, 20, 15), target, buffers));
        QCOMPARE(static_cast<void*>(target.data), static_cast<void*>(pixels.data()));
        QCOMPARE(pixels[0], uint8_t(90));
        QCOMPARE(pixels[1], uint8_t(90));
        QCOMPARE(pixels[2], uint8_t(90));
        QCOMPARE(pixels[3], uint8_t(type == CV_8UC4 ? 90 : 255));
    }

    void RefusesWhatItCannotShow() {
        cv::Mat target;
        RenderBuffers buffers;
        QVERIFY(!RenderScaled(cv::Mat(), 1.0, cv::Rect(0, 0, 10, 10), target, buffers));
        QVERIFY(
            !RenderScaled(cv::Mat(10, 10, CV_16UC3), 1.0, cv::Rect(0, 0, 10, 10), target, buffers));
        QVERIFY(
            !RenderScaled(cv::Mat(10, 10, CV_8UC3), 1.0, cv::Rect(0, 0, 0, 10), target, buffers));
        QVERIFY(
            !RenderScaled(cv::Mat(10, 10, CV_8UC3), 0.0, cv::Rect(0, 0, 10, 10), target, buffers));
        QVERIFY(
            !RenderScaled(cv::Mat(10, 10, CV_8UC3), 2.0, cv::Rect(-2, 0, 10, 10), target, buffers));
    }
};

QTEST_MAIN(ScaledRenderTest)
#include "scaled_render_test.moc"
