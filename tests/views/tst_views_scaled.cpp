// The pose view at a scale factor of 2: the picture fills the whole view in
// device pixels, not the logical-size corner of it.
#include <QApplication>
#include <QImage>
#include <QTest>

#include "views/pose_gl_widget.h"

class TestViewsScaled : public QObject {
    Q_OBJECT
private slots:
    void poseView_scaled_fillsTheView();
};

void TestViewsScaled::poseView_scaled_fillsTheView() {
    PoseGLWidget view(nullptr);
    view.resize(320, 240);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.lastPaintedAt().time_since_epoch().count() != 0);
    QCOMPARE(view.devicePixelRatioF(), 2.0);
    view.setQuaternion(0, 0, 0, 1);
    const QImage image = view.grabFramebuffer();
    QCOMPARE(image.size(), QSize(640, 480));
    // The Z axis, pure blue, rises from the origin, which the camera looks at:
    // the middle of the picture.
    long sumX = 0, sumY = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(0, 0, 255)) {
                sumX += x;
                sumY += y;
                ++n;
            }
    QVERIFY(n > 100);
    QVERIFY2(qAbs(double(sumX) / double(n) - 320.0) < 16.0, qPrintable(QString::number(double(sumX) / double(n))));
    QVERIFY2(double(sumY) / double(n) < 240.0, qPrintable(QString::number(double(sumY) / double(n))));
}

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestViewsScaled test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_views_scaled.moc"
