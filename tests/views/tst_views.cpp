// The two 3D views: the orbit camera's matrices and mouse handling, the pose view's
// angles, and what each view shows on screen (framebuffer pixels, under a display).

#include "views/frame_pacer.h"
#include "views/gl_renderer.h"
#include "views/magneto_gl_widget.h"
#include "views/pose_gl_widget.h"

#include <GL/gl.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <array>
#include <cmath>
#include <functional>

namespace {

using Vec3 = std::array<double, 3>;
using Mat4 = std::array<double, 16>;  // column-major

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// Right-handed: X cross Y gives Z, and swapping the arguments flips the sign.
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The vector must not have zero length, as nothing guards the division. The camera tests keep to
// that: the eye is at least 0.5 from its target and never straight above or below it.
Vec3 unit(const Vec3& a) {
    const double n = std::sqrt(dot(a, a));
    return {a[0] / n, a[1] / n, a[2] / n};
}

// gluPerspective(40, aspect, 0.01, 100).
Mat4 expectedProjection(double aspect) {
    // The cotangent of half the 40 degree field of view, 1 / tan(20°) = 2.7474775.
    const double f = 1.0 / std::tan(20.0 * M_PI / 180.0);
    const double n = 0.01, far = 100.0;
    // The braces set all sixteen entries to zero, so just the non-zero ones are filled in below.
    Mat4 m{};
    m[0] = f / aspect;
    m[5] = f;
    // With these planes m[10] is 100.01 / -99.99 = -1.0002 and m[14] is 2 / -99.99 = -0.020002,
    // the figures the matrix test also checks as literals.
    m[10] = (far + n) / (n - far);
    m[11] = -1.0;
    m[14] = 2.0 * far * n / (n - far);
    return m;
}

// gluLookAt(eye, (tx, ty, 0), +Z) with the eye on the orbit sphere.
Mat4 expectedModelView(double distance, double azDeg, double elDeg, double tx, double ty) {
    // Azimuth turns from +X towards +Y and elevation rises from the ground. Distance 3, azimuth 0
    // and elevation 20 put the eye at (2.819, 0, 1.026) from the target.
    const double az = azDeg * M_PI / 180.0, el = elDeg * M_PI / 180.0;
    const Vec3 eye{tx + distance * std::cos(el) * std::cos(az),
                   ty + distance * std::cos(el) * std::sin(az), distance * std::sin(el)};
    const Vec3 f = unit(sub({tx, ty, 0.0}, eye));
    // Side vector of the view. It would have zero length if the eye looked straight along Z, which
    // an elevation limit of 89 degrees avoids.
    const Vec3 s = unit(cross(f, {0.0, 0.0, 1.0}));
    // Needs no scaling, as s and f are unit vectors at right angles.
    const Vec3 u = cross(s, f);
    Mat4 m{};
    for (int i = 0; i < 3; ++i) {
        // In column-major order the row is added to 4 * column, so side, up and backward vectors
        // fill rows 0, 1 and 2. The third row is -f because the camera looks down its negative Z
        // axis.
        m[4 * i + 0] = s[i];
        m[4 * i + 1] = u[i];
        m[4 * i + 2] = -f[i];
    }
    // The translation is the rotation applied to -eye. The third row already holds -f, so its sign
    // turns and m[14] is plus dot(f, eye).
    m[12] = -dot(s, eye);
    m[13] = -dot(u, eye);
    m[14] = dot(f, eye);
    m[15] = 1.0;
    return m;
}

// Returns an empty string when the matrices agree, otherwise a message for the first entry that is
// off. The index in it is column-major: m12 is the X translation.
QString compareMatrix(const float* got, const Mat4& want, double tolerance) {
    for (int i = 0; i < 16; ++i) {
        if (std::fabs(double(got[i]) - want[i]) > tolerance)
            return QString("m%1 is %2, expected %3").arg(i).arg(got[i], 0, 'g', 9).arg(want[i], 0, 'g', 9);
    }
    return QString();
}

// Window pixel of a world point for a widget of the given size.
QPointF project(const OrbitCamera& camera, const QVector3D& p, QSize size) {
    // Uses the view's own matrices, which matrices_matchLookAtAndPerspective checks against a
    // separate calculation. The point must lie in front of the camera for the division by w to
    // make sense.
    const QVector4D clip = OrbitGLWidget::projectionMatrix(camera.aspect) *
                           OrbitGLWidget::modelViewMatrix(camera) * QVector4D(p, 1.0f);
    const double x = clip.x() / clip.w(), y = clip.y() / clip.w();
    // Maps -1..1 to pixels and flips Y, as window rows grow downwards. In a 360 x 260 view the
    // centre (0, 0) becomes (180, 130).
    return {(x + 1.0) / 2.0 * size.width(), (1.0 - y) / 2.0 * size.height()};
}

// Allows no tolerance, so blended pixels at the edge of a line or dot do not count.
bool isPure(QRgb c, int r, int g, int b) { return qRed(c) == r && qGreen(c) == g && qBlue(c) == b; }
// Within one step of a colour given as GL fractions (rounding may go either way).
bool isAbout(QRgb c, float r, float g, float b) {
    // For a fraction of 0.25 the exact value is 63.75, so both 63 and 64 pass.
    return std::abs(qRed(c) - r * 255) <= 1 && std::abs(qGreen(c) - g * 255) <= 1 &&
           std::abs(qBlue(c) - b * 255) <= 1;
}

// Pixels of the image that satisfy test, within rect (the whole image by default).
int countPixels(const QImage& image, const std::function<bool(QRgb)>& test, QRect rect = QRect()) {
    // A default QRect is null and stands for the whole image.
    if (rect.isNull())
        rect = image.rect();
    // Clipping keeps pixel() inside the image, so callers may pass rectangles that stick out over
    // an edge.
    rect &= image.rect();
    int n = 0;
    // bottom() and right() of a QRect are the last row and column inside it, hence <=.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// True when a pixel within radius of p satisfies test.
bool near(const QImage& image, QPointF p, int radius, const std::function<bool(QRgb)>& test) {
    // The area is a square around the rounded pixel, both corners included: radius 2 tests 5 x 5
    // pixels.
    const QPoint c = p.toPoint();
    return countPixels(image, test, QRect(c - QPoint(radius, radius), c + QPoint(radius, radius))) > 0;
}

// Writes nothing unless IMU_SAVE_IMAGES names a folder. The QVERIFY at the end returns from this
// helper alone: the test is marked failed but goes on.
void saveImage(const QImage& image, const QString& name) {
    const QByteArray dir = qgetenv("IMU_SAVE_IMAGES");
    if (dir.isEmpty())
        return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    QVERIFY(image.save(QDir(QString::fromLocal8Bit(dir)).filePath(name)));
}

// Reaches the camera's protected GL entry points and reads back what it loads.
class CameraProbe : public OrbitGLWidget {
public:
    // Both arrays are column-major, as GL returns them, and are filled in paintGL(); a frame has
    // to be drawn after a camera change before they are read.
    float projection[16] = {};
    float modelView[16] = {};
    void callResizeGL(int w, int h) {
        // Outside a paint the widget's context is not current, and GL calls in resizeGL() need it
        // to be.
        makeCurrent();
        resizeGL(w, h);
        doneCurrent();
    }

protected:
    void paintGL() override {
        // Comes before the two reads, since the test wants the matrices as this call leaves them.
        beginFrame();
        ::glGetFloatv(GL_PROJECTION_MATRIX, projection);
        ::glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
        // showView() waits for lastPaintedAt() to become non-zero, so the probe has to report its
        // frame like the real views.
        markPainted();
    }
};

void sendMove(QWidget* w, QPoint pos, Qt::MouseButtons buttons, bool* accepted = nullptr) {
    // A move is not caused by a button, so the button argument is NoButton and the held ones go
    // into buttons. The event is sent straight to the widget, which therefore need not be shown.
    QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
    if (accepted)
        *accepted = e.isAccepted();
}

void sendPress(QWidget* w, QPoint pos, Qt::MouseButton button) {
    QMouseEvent e(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), button, button,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// The vertical angle is in Qt's wheel units, where 120 is one notch of a common mouse. The pixel
// delta is left empty.
bool sendWheel(QWidget* w, int angleY) {
    QWheelEvent e(QPointF(50, 50), w->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, angleY),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Events start out accepted, so this is cleared first; the result is then true only if
    // something accepted the event during delivery.
    e.ignore();
    QCoreApplication::sendEvent(w, &e);
    return e.isAccepted();
}

// The projected points and the image must share one size, so the pixel tests use this constant for
// both.
constexpr QSize kViewSize(360, 260);

// Works for a view that offers lastPaintedAt() and framePending(). A failed check in here returns
// to the test, which then carries on although it is marked as failed.
template <typename View>
void showView(View& view) {
    view.resize(kViewSize);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The view's own surface is exposed after the window, sometimes more than once:
    // wait until it has painted and then stayed quiet for a while.
    QTRY_VERIFY(view.lastPaintedAt().time_since_epoch().count() != 0);
    // quiet starts again whenever a frame is pending or drawn, while waited limits the whole wait
    // to 5 seconds.
    QElapsedTimer waited, quiet;
    waited.start();
    quiet.start();
    auto last = view.lastPaintedAt();
    while (quiet.elapsed() < 150 && waited.elapsed() < 5000) {
        // Runs the event loop, without which no paint could happen between two looks.
        QTest::qWait(10);
        if (view.framePending() || view.lastPaintedAt() != last) {
            last = view.lastPaintedAt();
            quiet.restart();
        }
    }
    // The loop also ends on the time limit; this tells a calm view from one that kept painting.
    QVERIFY(quiet.elapsed() >= 150);
}

}  // namespace

// Holds no state of its own: the tests that need a view build one and let it go at the end, so
// they do not depend on one another.
class TestViews : public QObject {
    Q_OBJECT
private slots:
    // Camera
    void matrices_matchLookAtAndPerspective_data();
    void matrices_matchLookAtAndPerspective();
    void applyCamera_loadsTheseMatrices();
    void resizeGL_zeroHeight_usesWidthOverOne();
    void sizeHints();
    void leftDrag_turnsAndClampsElevation_data();
    void leftDrag_turnsAndClampsElevation();
    void arrowKeys_orbitTheFocusedView_data();
    void arrowKeys_orbitTheFocusedView();
    void rightDrag_pansTargetInGround();
    void otherDrag_onlyMovesLastPosition();
    void wheel_zoomsWithinLimits_data();
    void wheel_zoomsWithinLimits();

    // Pose view
    void setQuaternion_angles_data();
    void setQuaternion_angles();
    void setQuaternion_zero_keepsAnglesAndPicture();
    void setPose_usesLastThreeArguments();
    void poseView_identity_showsAxesWithoutArcs();
    void poseView_yaw90_drawsBlueArc();
    void poseView_rotated_bodyAxesFollowYawPitchRoll();
    void poseView_overlayText_bottomLeft();
    void poseView_burst_oneFrameWithNewest();
    void poseView_sameAngles_noFrame();
    void framePacer_capHoldsOverDisplay();
    void renderer_software_capsFrames_data();
    void renderer_software_capsFrames();
    void poseView_pacedForItsRenderer();
    void framePacer_intervalForDisplay_data();
    void framePacer_intervalForDisplay();

    // Scatter view
    void scatterView_empty_showsRingsAndLegendOnly();
    void scatterView_correctedOnUnitSphere_blueOnRings();
    void scatterView_rawPoints_red();
    void setSamples_ownVectors_swapSafely();
};

void TestViews::matrices_matchLookAtAndPerspective_data() {
    QTest::addColumn<float>("distance");
    QTest::addColumn<float>("azimuth");
    QTest::addColumn<float>("elevation");
    QTest::addColumn<float>("tx");
    QTest::addColumn<float>("ty");
    QTest::addColumn<float>("aspect");

    QTest::newRow("initial") << 3.f << 0.f << 20.f << 0.f << 0.f << 1.f;
    QTest::newRow("wide, turned, panned") << 5.f << 135.f << 45.f << 0.4f << -1.2f << 1.6f;
    QTest::newRow("from below, tall") << 0.5f << -60.f << -89.f << 0.f << 0.f << 0.5f;
    QTest::newRow("top limit, far") << 30.f << 10.f << 89.f << -2.f << 3.f << 2.f;
    // 400 degrees must give the same view as 40. The aspect is 360 / 260, that of kViewSize.
    QTest::newRow("azimuth past a turn") << 3.f << 400.f << 0.f << 0.f << 0.f << 1.3846154f;
}

void TestViews::matrices_matchLookAtAndPerspective() {
    QFETCH(float, distance);
    QFETCH(float, azimuth);
    QFETCH(float, elevation);
    QFETCH(float, tx);
    QFETCH(float, ty);
    QFETCH(float, aspect);

    OrbitCamera c;
    c.distance = distance;
    c.azimuth = azimuth;
    c.elevation = elevation;
    c.target = QVector2D(tx, ty);
    c.aspect = aspect;

    // Projection first, then the model view, both compared with matrices worked out here in double
    // precision.
    const QMatrix4x4 p = OrbitGLWidget::projectionMatrix(aspect);
    QString diff = compareMatrix(p.constData(), expectedProjection(aspect), 2e-6);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // These entries do not depend on the aspect, so the same literals hold for each row. They
    // guard against an error shared by the view and expectedProjection().
    QCOMPARE(p.constData()[5], 2.7474775f);
    QCOMPARE(p.constData()[10], -1.0002f);
    QCOMPARE(p.constData()[14], -0.020002f);

    const QMatrix4x4 mv = OrbitGLWidget::modelViewMatrix(c);
    // The tolerance grows with the distance, because rounding errors of the float translation do:
    // at distance 30 it is 6e-4, at 3 it is 6e-5.
    diff = compareMatrix(mv.constData(), expectedModelView(distance, azimuth, elevation, tx, ty),
                         2e-5 * std::max(1.0f, distance));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));

    // The target (on the ground, z 0) lies straight ahead at the orbit distance.
    const QVector3D ahead = mv.map(QVector3D(tx, ty, 0.0f));
    QVERIFY(std::fabs(ahead.x()) < 1e-4f && std::fabs(ahead.y()) < 1e-4f);
    // The camera looks down negative Z, so the depth of the target is -z.
    QVERIFY(std::fabs(-ahead.z() - distance) < 1e-4f * distance);
}

void TestViews::applyCamera_loadsTheseMatrices() {
    // Moves the camera by mouse and wheel, then checks that the matrices loaded into GL belong to
    // the resulting camera.
    CameraProbe probe;
    showView(probe);
    sendPress(&probe, {100, 100}, Qt::LeftButton);
    sendMove(&probe, {140, 70}, Qt::LeftButton);  // az 0 - 14, el 20 - 10.5
    sendPress(&probe, {10, 10}, Qt::RightButton);
    sendMove(&probe, {30, 50}, Qt::RightButton);
    QVERIFY(sendWheel(&probe, 240));
    const OrbitCamera& c = probe.camera();
    QCOMPARE(c.azimuth, -14.0f);
    QCOMPARE(c.elevation, 9.5f);
    // Draws a frame at once, which runs the probe's paintGL() and refreshes its arrays with the
    // final camera.
    probe.grabFramebuffer();

    const double aspect = double(kViewSize.width()) / kViewSize.height();
    QString diff = compareMatrix(probe.projection, expectedProjection(aspect), 2e-6);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // Angles are given as literals, while distance and target come from the camera, as the wheel
    // and pan tests check how those are reached.
    diff = compareMatrix(probe.modelView,
                         expectedModelView(c.distance, -14.0, 9.5, c.target.x(), c.target.y()), 2e-5);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestViews::resizeGL_zeroHeight_usesWidthOverOne() {
    CameraProbe probe;
    showView(probe);
    // The aspect is set when the surface gets its size, so it is waited for before being
    // overwritten below.
    QTRY_COMPARE(probe.camera().aspect, float(kViewSize.width()) / float(kViewSize.height()));
    // A height of 0 counts as 1, which gives 300 / 1 and avoids a division by zero.
    probe.callResizeGL(300, 0);
    QCOMPARE(probe.camera().aspect, 300.0f);
    probe.callResizeGL(300, 150);
    QCOMPARE(probe.camera().aspect, 2.0f);
}

void TestViews::sizeHints() {
    PoseGLWidget pose(nullptr);
    MagnetoGLWidget scatter(nullptr);
    for (QWidget* w : {static_cast<QWidget*>(&pose), static_cast<QWidget*>(&scatter)}) {
        QCOMPARE(w->minimumSizeHint(), QSize(220, 180));
        QCOMPARE(w->sizeHint(), QSize(360, 260));
        // Without mouse tracking, moves reach the view just while a button is held.
        QVERIFY(!w->hasMouseTracking());
    }
}

void TestViews::leftDrag_turnsAndClampsElevation_data() {
    QTest::addColumn<QList<QPoint>>("moves");  // from a press at (100, 100)
    QTest::addColumn<float>("azimuth");
    QTest::addColumn<float>("elevation");

    // A pixel is worth 0.35 degrees: 10 to the right turns the azimuth by -3.5, and 20 down lifts
    // the elevation from 20 to 27.
    QTest::newRow("small step") << QList<QPoint>{{110, 120}} << -3.5f << 27.0f;
    QTest::newRow("down far stops at 89") << QList<QPoint>{{100, 1100}} << 0.0f << 89.0f;
    QTest::newRow("up far stops at -89") << QList<QPoint>{{100, -900}} << 0.0f << -89.0f;
    // The limit applies to the stored angle, so no overshoot has to be undone: from 89, moving
    // back 10 pixels gives 89 - 3.5 = 85.5.
    QTest::newRow("stops, then comes back") << QList<QPoint>{{100, 1100}, {100, 1090}} << 0.0f
                                            << 85.5f;
    // Three moves of 1000 pixels add -350 degrees each, and the sum is kept as -1050.
    QTest::newRow("azimuth is not wrapped")
        << QList<QPoint>{{1100, 100}, {2100, 100}, {3100, 100}} << -1050.0f << 20.0f;
    QTest::newRow("left wins over right") << QList<QPoint>{{90, 100}} << 3.5f << 20.0f;
}

void TestViews::leftDrag_turnsAndClampsElevation() {
    QFETCH(QList<QPoint>, moves);
    QFETCH(float, azimuth);
    QFETCH(float, elevation);

    PoseGLWidget view(nullptr);
    // The row's name decides which buttons are held, so the row must keep a name that starts with
    // "left wins".
    const bool both = QString(QTest::currentDataTag()).startsWith("left wins");
    sendPress(&view, {100, 100}, Qt::LeftButton);
    for (const QPoint& p : moves)
        sendMove(&view, p, both ? (Qt::LeftButton | Qt::RightButton) : Qt::MouseButtons(Qt::LeftButton));
    QCOMPARE(view.camera().azimuth, azimuth);
    QCOMPARE(view.camera().elevation, elevation);
    // The next step is measured from this point, so it has to follow the mouse even when the
    // elevation is at its limit.
    QCOMPARE(view.camera().lastMousePos, moves.last());
    // Also shows that the row with both buttons held does not pan.
    QCOMPARE(view.camera().target, QVector2D(0, 0));
    QCOMPARE(view.camera().distance, 3.0f);
}

void TestViews::arrowKeys_orbitTheFocusedView_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<float>("azimuth");
    QTest::addColumn<float>("elevation");
    // One key press is worth 5 degrees.
    QTest::newRow("left turns as a drag to the left") << QList<int>{Qt::Key_Left} << 5.0f << 20.0f;
    QTest::newRow("right") << QList<int>{Qt::Key_Right, Qt::Key_Right} << -10.0f << 20.0f;
    QTest::newRow("up") << QList<int>{Qt::Key_Up} << 0.0f << 25.0f;
    QTest::newRow("down") << QList<int>{Qt::Key_Down} << 0.0f << 15.0f;
    // Twenty presses would reach 20 + 100 = 120 degrees.
    QTest::newRow("up stops at 89") << QList<int>(20, Qt::Key_Up) << 0.0f << 89.0f;
    QTest::newRow("other keys leave it") << QList<int>{Qt::Key_A, Qt::Key_Space} << 0.0f << 20.0f;
}

// The pose view takes focus by Tab and by a click, and the arrows turn it.
void TestViews::arrowKeys_orbitTheFocusedView() {
    QFETCH(QList<int>, keys);
    QFETCH(float, azimuth);
    QFETCH(float, elevation);
    QWidget window;
    // The layout, the button and the view are children of the window and are deleted with it.
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    auto* view = new PoseGLWidget(&window);
    layout->addWidget(before);
    layout->addWidget(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(view->focusPolicy() & Qt::TabFocus);
    // The view was created after the button and is next in the tab order, so a single Tab should
    // reach it.
    before->setFocus();
    // The window's own focus: Xvfb without a window manager may not make it active.
    QTest::keyClick(before, Qt::Key_Tab);
    // Asks for the focus within this window, which is known even when the window is not the active
    // one.
    QCOMPARE(window.focusWidget(), view);
    for (int key : keys) QTest::keyClick(view, Qt::Key(key));
    QCOMPARE(view->camera().azimuth, azimuth);
    QCOMPARE(view->camera().elevation, elevation);
    QCOMPARE(view->camera().distance, 3.0f);
    // Takes the focus away from the view again, so that the press below has to bring it back.
    before->setFocus();
    QCOMPARE(window.focusWidget(), before);
    sendPress(view, {20, 20}, Qt::LeftButton);
    QCOMPARE(window.focusWidget(), view);
}

void TestViews::rightDrag_pansTargetInGround() {
    MagnetoGLWidget view(nullptr);
    sendPress(&view, {50, 50}, Qt::RightButton);
    sendMove(&view, {70, 90}, Qt::RightButton);  // dx 20, dy 40, k = 0.0075
    // At azimuth 0 the eye is on the +X side, so vertical movement pans along X and horizontal
    // along Y: 40 * 0.0075 = 0.3 and 20 * 0.0075 = 0.15.
    QVERIFY(qFuzzyCompare(view.camera().target.x(), -0.3f));
    QVERIFY(qFuzzyCompare(view.camera().target.y(), -0.15f));
    QCOMPARE(view.camera().azimuth, 0.0f);
    QCOMPARE(view.camera().elevation, 20.0f);
    // Closer in, the same drag pans less.
    QVERIFY(sendWheel(&view, 1200));
    // The pan per pixel is 0.0025 times the distance, which is where 0.0075 at distance 3 comes
    // from.
    const float k = 0.0025f * view.camera().distance;
    // One pixel further down than the last move, so the target shifts by a single k along X and
    // not at all along Y.
    sendMove(&view, {70, 91}, Qt::RightButton);
    QVERIFY(qFuzzyCompare(view.camera().target.x(), -0.3f - k));
}

void TestViews::otherDrag_onlyMovesLastPosition() {
    PoseGLWidget pose(nullptr);
    MagnetoGLWidget scatter(nullptr);
    for (OrbitGLWidget* w : {static_cast<OrbitGLWidget*>(&pose), static_cast<OrbitGLWidget*>(&scatter)}) {
        sendPress(w, {10, 10}, Qt::MiddleButton);
        bool accepted = false;
        sendMove(w, {200, 300}, Qt::MiddleButton, &accepted);
        const OrbitCamera& c = w->camera();
        // The position is kept up to date although nothing turns, so a later drag does not start
        // with a jump from an old point.
        QCOMPARE(c.lastMousePos, QPoint(200, 300));
        QCOMPARE(c.azimuth, 0.0f);
        QCOMPARE(c.elevation, 20.0f);
        QCOMPARE(c.distance, 3.0f);
        QCOMPARE(c.target, QVector2D(0, 0));
        // The pose view passes the move on; the scatter view leaves it as it came.
        QCOMPARE(accepted, w == &scatter);
    }
}

void TestViews::wheel_zoomsWithinLimits_data() {
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("steps");
    QTest::addColumn<float>("distance");

    // A notch forward multiplies the distance by 0.9, so 3 becomes 2.7; a notch back divides by
    // 0.9 and gives 3.333.
    QTest::newRow("one notch forward") << 120 << 1 << 2.7f;
    QTest::newRow("one notch back") << -120 << 1 << float(3.0 / 0.9);
    // Two events of 60 must zoom as far as one of 120, as wheels and touchpads with fine steps
    // send them.
    QTest::newRow("two half notches") << 60 << 2 << 2.7f;
    // Forty notches would lead to about 0.04 forward and about 203 back, so both rows end at a
    // limit.
    QTest::newRow("forward stops at 0.5") << 120 << 40 << 0.5f;
    QTest::newRow("back stops at 30") << -120 << 40 << 30.0f;
}

void TestViews::wheel_zoomsWithinLimits() {
    QFETCH(int, delta);
    QFETCH(int, steps);
    QFETCH(float, distance);

    PoseGLWidget view(nullptr);
    // The event has to be accepted on each step, also once the limit is reached.
    for (int i = 0; i < steps; ++i)
        QVERIFY(sendWheel(&view, delta));
    QCOMPARE(view.camera().distance, distance);
}

void TestViews::setQuaternion_angles_data() {
    QTest::addColumn<QVector4D>("q");  // x, y, z, w
    QTest::addColumn<float>("roll");
    QTest::addColumn<float>("pitch");
    QTest::addColumn<float>("yaw");
    QTest::addColumn<QString>("overlay");

    // Sine and cosine of 45 degrees: a turn of 90 degrees carries half its angle in the
    // quaternion.
    const float h = float(std::sqrt(0.5));
    QTest::newRow("identity") << QVector4D(0, 0, 0, 1) << 0.f << 0.f << 0.f
                              << QString("Roll=0.0°   Pitch=0.0°   Yaw=0.0°");
    // Twice the length is the same orientation, so the angles must not depend on the scale.
    QTest::newRow("identity, length 2") << QVector4D(0, 0, 0, 2) << 0.f << 0.f << 0.f
                                        << QString("Roll=0.0°   Pitch=0.0°   Yaw=0.0°");
    QTest::newRow("90 about Z") << QVector4D(0, 0, h, h) << 0.f << 0.f << 90.f
                                << QString("Roll=0.0°   Pitch=0.0°   Yaw=90.0°");
    // Half of -45 degrees is 22.5, which is pi / 8.
    QTest::newRow("-45 about X") << QVector4D(-float(std::sin(M_PI / 8)), 0, 0, float(std::cos(M_PI / 8)))
                                 << -45.f << 0.f << 0.f
                                 << QString("Roll=-45.0°   Pitch=0.0°   Yaw=0.0°");
    // With pitch at 90 degrees, roll and yaw turn about the same line and are not unique. 180, 90,
    // 180 is the same orientation as a pure pitch of 90. An arcsine of a value above 1 would be
    // NaN and fail the checks.
    QTest::newRow("pitch +90, s rounds above 1") << QVector4D(0, 0.7071068f, 0, 0.7071068f) << 180.f
                                                 << 90.f << 180.f
                                                 << QString("Roll=180.0°   Pitch=90.0°   Yaw=180.0°");
    QTest::newRow("pitch -90") << QVector4D(0, -0.7071068f, 0, 0.7071068f) << 180.f << -90.f << 180.f
                               << QString("Roll=180.0°   Pitch=-90.0°   Yaw=180.0°");
}

void TestViews::setQuaternion_angles() {
    QFETCH(QVector4D, q);
    QFETCH(float, roll);
    QFETCH(float, pitch);
    QFETCH(float, yaw);
    QFETCH(QString, overlay);

    PoseGLWidget view(nullptr);
    view.setQuaternion(q.x(), q.y(), q.z(), q.w());
    QVERIFY(std::fabs(view.rollDeg() - roll) < 1e-3f);
    QVERIFY(std::fabs(view.pitchDeg() - pitch) < 1e-3f);
    QVERIFY(std::fabs(view.yawDeg() - yaw) < 1e-3f);
    // The text has one decimal and no minus sign on a zero, so an angle of -0.0 must still read
    // 0.0.
    QCOMPARE(view.overlayString(), overlay);
}

// Frames the window system asks for (a late expose under load) are not counted:
// only frames drawn for a change of the picture are.
void TestViews::setQuaternion_zero_keepsAnglesAndPicture() {
    PoseGLWidget view(nullptr);
    showView(view);
    const float h = float(std::sqrt(0.5));
    view.setQuaternion(h, 0, 0, h);
    // The frame for the new angles has to be drawn before the count is taken, or it would be
    // counted later as an extra one.
    QTRY_VERIFY(!view.framePending());
    const quint64 drawn = view.framesForChanges();
    const QImage before = view.grabFramebuffer();

    // A zero quaternion has no direction and cannot be scaled to length 1; it is ignored and the
    // last angles stay.
    view.setQuaternion(0, 0, 0, 0);
    QVERIFY(!view.framePending());  // no repaint asked for
    QTest::qWait(100);
    QCOMPARE(view.rollDeg(), 90.0f);
    // The count is also unchanged by the grab above, so grabbing does not count as a frame for a
    // change.
    QCOMPARE(view.framesForChanges(), drawn);
    QVERIFY(view.grabFramebuffer() == before);

    // A valid quaternion afterwards is taken as usual, so the ignored one leaves nothing blocked.
    view.setQuaternion(0, 0, 0, 1);
    QTRY_VERIFY(view.framesForChanges() > drawn);
    QCOMPARE(view.rollDeg(), 0.0f);
}

void TestViews::setPose_usesLastThreeArguments() {
    PoseGLWidget view(nullptr);
    // The first three values are unlike the angles, so mixing up the arguments would show in the
    // checks.
    view.setPose(1, 2, 3, 10.5f, -20.4f, 170.0f);
    QCOMPARE(view.rollDeg(), 10.5f);
    QCOMPARE(view.pitchDeg(), -20.4f);
    QCOMPARE(view.yawDeg(), 170.0f);
    QCOMPARE(view.overlayString(), QString("Roll=10.5°   Pitch=-20.4°   Yaw=170.0°"));
    // Both slots are reachable by name, in this order, for queued connections.
    const QMetaObject* mo = view.metaObject();
    // indexOfSlot() gives -1 for an unknown signature, and it must be spelled as moc stores it,
    // without spaces.
    const int setPose = mo->indexOfSlot("setPose(float,float,float,float,float,float)");
    const int setQuaternion = mo->indexOfSlot("setQuaternion(float,float,float,float)");
    QVERIFY(setPose >= 0 && setQuaternion > setPose);
}

void TestViews::poseView_identity_showsAxesWithoutArcs() {
    PoseGLWidget view(nullptr);
    showView(view);
    view.setQuaternion(0, 0, 0, 1);
    const QImage image = view.grabFramebuffer();
    saveImage(image, "pose_view.png");
    // Holds when one widget pixel is one image pixel, which the projected points below rely on as
    // well.
    QCOMPARE(image.size(), kViewSize);

    const OrbitCamera& c = view.camera();
    const auto red = [](QRgb p) { return isPure(p, 255, 0, 0); };
    const auto green = [](QRgb p) { return isPure(p, 0, 255, 0); };
    const auto blue = [](QRgb p) { return isPure(p, 0, 0, 255); };
    // Tested half a unit along the axes; the radius of 2 pixels allows for rounding of the line.
    QVERIFY(near(image, project(c, {0.5f, 0, 0}, kViewSize), 2, red));
    QVERIFY(near(image, project(c, {0, 0.5f, 0}, kViewSize), 2, green));
    QVERIFY(near(image, project(c, {0, 0, 0.5f}, kViewSize), 2, blue));
    // The limit is lower for red because the X axis points towards the camera at azimuth 0 and
    // looks shorter.
    QVERIFY(countPixels(image, red) > 60);
    QVERIFY(countPixels(image, green) > 150);
    QVERIFY(countPixels(image, blue) > 150);
    // The grid is drawn, in its grey.
    QVERIFY(near(image, project(c, {1.5f, 0.55f, 0}, kViewSize), 2,
                 [](QRgb p) { return isAbout(p, 0.25f, 0.25f, 0.28f); }));

    // No arc: blue only on the Z axis, which is the vertical through the centre.
    const int axisX = qRound(project(c, {0, 0, 0}, kViewSize).x());
    // Leaves out a strip around the Z axis. With the axis at column 180, columns 0 to 173 and 187
    // to the right edge are counted; the part of the second rectangle outside the image is
    // clipped.
    const int blueAway = countPixels(image, blue, QRect(0, 0, axisX - 6, kViewSize.height())) +
                         countPixels(image, blue, QRect(axisX + 7, 0, kViewSize.width(), kViewSize.height()));
    QCOMPARE(blueAway, 0);
    // This point lies at 45 degrees in the Y-Z plane at radius 0.9, where a roll arc would pass.
    QVERIFY(!near(image, project(c, {0, 0.9f * 0.7071f, 0.9f * 0.7071f}, kViewSize), 3, red));
}

void TestViews::poseView_yaw90_drawsBlueArc() {
    PoseGLWidget view(nullptr);
    showView(view);
    const float h = float(std::sqrt(0.5));
    view.setQuaternion(0, 0, h, h);
    const QImage image = view.grabFramebuffer();
    saveImage(image, "pose_view_yaw90.png");

    const OrbitCamera& c = view.camera();
    const auto blue = [](QRgb p) { return isPure(p, 0, 0, 255); };
    const int axisX = qRound(project(c, {0, 0, 0}, kViewSize).x());
    const int blueAway = countPixels(image, blue, QRect(0, 0, axisX - 6, kViewSize.height())) +
                         countPixels(image, blue, QRect(axisX + 7, 0, kViewSize.width(), kViewSize.height()));
    // The same two strips that must be free of blue in the identity test now have to contain the
    // arc.
    QVERIFY2(blueAway > 80, qPrintable(QString::number(blueAway)));
    // A quarter arc from world +Y (body +X) to world -X (body +Y), at radius 0.9.
    QVERIFY(near(image, project(c, {-0.9f * 0.7071f, 0.9f * 0.7071f, 0}, kViewSize), 2, blue));
    // 0.2588 and 0.9659 are sine and cosine of 15 degrees, a point near the start of the arc.
    QVERIFY(near(image, project(c, {-0.9f * 0.2588f, 0.9f * 0.9659f, 0}, kViewSize), 2, blue));
    // The mirrored point on the +X side, which an arc drawn the wrong way round would cross.
    QVERIFY(!near(image, project(c, {0.9f * 0.7071f, 0.9f * 0.7071f, 0}, kViewSize), 3, blue));
    // The end point is the larger dot at body +Y.
    QVERIFY(near(image, project(c, {-0.9f, 0, 0}, kViewSize), 1, blue));
}

void TestViews::poseView_rotated_bodyAxesFollowYawPitchRoll() {
    PoseGLWidget view(nullptr);
    showView(view);
    const double r = 30 * M_PI / 180, p = -20 * M_PI / 180, y = 60 * M_PI / 180;
    view.setPose(0, 0, 0, 30, -20, 60);
    const QImage image = view.grabFramebuffer();
    saveImage(image, "pose_view_rotated.png");

    // Columns of Rz(yaw) * Ry(pitch) * Rx(roll): the body X and Z axes in the world.
    const QVector3D bodyX(float(std::cos(p) * std::cos(y)), float(std::cos(p) * std::sin(y)),
                          float(-std::sin(p)));
    const QVector3D bodyZ(
        float(std::cos(r) * std::sin(p) * std::cos(y) + std::sin(r) * std::sin(y)),
        float(std::cos(r) * std::sin(p) * std::sin(y) - std::sin(r) * std::cos(y)),
        float(std::cos(r) * std::cos(p)));
    const OrbitCamera& c = view.camera();
    QVERIFY(near(image, project(c, 0.5f * bodyX, kViewSize), 2,
                 [](QRgb px) { return isPure(px, 255, 0, 0); }));
    QVERIFY(near(image, project(c, 0.5f * bodyZ, kViewSize), 2,
                 [](QRgb px) { return isPure(px, 0, 0, 255); }));
    // Roll's red arc ends at radius 0.9 on the body's Y-Z plane, at the roll angle.
    const QVector3D bodyY = QVector3D::crossProduct(bodyZ, bodyX);
    // bodyY is Z cross X, which is +Y in a right-handed frame. The angle runs from it towards body
    // Z: at 30 degrees the factors are 0.866 and 0.5.
    const QVector3D rollEnd = 0.9f * (float(std::cos(r)) * bodyY + float(std::sin(r)) * bodyZ);
    QVERIFY(near(image, project(c, rollEnd, kViewSize), 2,
                 [](QRgb px) { return isPure(px, 255, 0, 0); }));
}

void TestViews::poseView_overlayText_bottomLeft() {
    PoseGLWidget view(nullptr);
    showView(view);
    // All three channels must be bright, which keeps out the pure axis colours and the dark grey
    // grid.
    const auto light = [](QRgb p) { return qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) > 150; };
    // The left half of the lowest 30 rows, 230 to 259.
    const QRect band(0, kViewSize.height() - 30, kViewSize.width() / 2, 30);
    const QImage image = view.grabFramebuffer();
    QVERIFY2(countPixels(image, light, band) > 40,
             qPrintable(QString::number(countPixels(image, light, band))));
    // Text begins 10 pixels in, and nothing light lies above the band's text line.
    QCOMPARE(countPixels(image, light, QRect(0, kViewSize.height() - 30, 9, 30)), 0);
    // Covers rows 0 to 219, so the ten rows just above the band are not tested.
    QCOMPARE(countPixels(image, light, QRect(0, 0, kViewSize.width(), kViewSize.height() - 40)), 0);

    // Longer numbers make a longer line.
    view.setPose(0, 0, 0, -123.4f, -56.7f, -178.9f);
    const QImage longer = view.grabFramebuffer();
    const QRect right(kViewSize.width() / 2, kViewSize.height() - 30, kViewSize.width() / 2, 30);
    // The right half is compared between the two images rather than with zero, because the shorter
    // line may already reach into it.
    QVERIFY(countPixels(longer, light, right) > countPixels(image, light, right));
}

void TestViews::poseView_burst_oneFrameWithNewest() {
    PoseGLWidget view(nullptr);
    showView(view);
    // Frames for changes only: a loaded machine can add an expose of its own.
    QTRY_VERIFY(!view.framePending());
    const quint64 before = view.framesForChanges();
    // Queued samples that arrive together, as at 1000 Hz after a busy moment.
    for (int i = 1; i <= 300; ++i)
        view.setPose(0, 0, 0, 0, 0, float(i) / 10);
    // The loop above does not return to the event loop, so the 300 changes pile up before a frame
    // can be drawn.
    QTRY_VERIFY(view.framesForChanges() > before);
    // Time for surplus frames to appear: even at the software pace of 34 ms, two more would fit
    // into 100 ms.
    QTest::qWait(100);
    QCOMPARE(view.framesForChanges(), before + 1);
    // The last sample is 300 / 10 = 30, so the newest one wins and not the first.
    QCOMPARE(view.yawDeg(), 30.0f);
    // Drawing twice without a change must give the same picture.
    QVERIFY(view.grabFramebuffer() == view.grabFramebuffer());
}

// Counts frames drawn for a change of the picture: the window system may ask for a
// frame of its own (a late expose under load), which is not one drawn for the angles.
void TestViews::poseView_sameAngles_noFrame() {
    PoseGLWidget view(nullptr);
    showView(view);
    const float h = float(std::sqrt(0.5));
    view.setQuaternion(0, 0, h, h);
    QTRY_VERIFY(!view.framePending());
    const quint64 before = view.framesForChanges();
    for (int i = 0; i < 50; ++i)
        view.setQuaternion(0, 0, h, h);
    // Checked straight after the calls, before the event loop could draw a wrongly requested frame
    // and clear the flag.
    QVERIFY(!view.framePending());
    // Feeds the view's own angles back through the other slot, which must see that nothing changed
    // either.
    view.setPose(0, 0, 0, view.rollDeg(), view.pitchDeg(), view.yawDeg());
    QVERIFY(!view.framePending());
    QTest::qWait(60);
    QCOMPARE(view.framesForChanges(), before);
    // A real change must still count, or the checks above could pass with a counter that never
    // moves.
    view.setPose(0, 0, 0, 1, 2, 3);
    QVERIFY(view.framePending());
    QTRY_COMPARE(view.framesForChanges(), before + 1);
}

// A cap holds over the display's rate, set before or after it, and can be lifted.
void TestViews::framePacer_capHoldsOverDisplay() {
    // The callback is empty because this test only reads the interval.
    FramePacer pacer([] {});
    pacer.setCap(30.0);
    pacer.setRefreshRate(60.0);
    // The lower rate decides, and the interval is rounded up to whole milliseconds: 1000 / 30 =
    // 33.3 gives 34.
    QCOMPARE(pacer.intervalMs(), 34);
    pacer.setRefreshRate(0.0);  // unknown display
    QCOMPARE(pacer.intervalMs(), 34);
    pacer.setRefreshRate(24.0);  // a slower display still sets the pace
    // 1000 / 24 = 41.7, rounded up.
    QCOMPARE(pacer.intervalMs(), 42);
    pacer.setRefreshRate(60.0);
    // Raising the cap to the display's 60 Hz lifts it: 1000 / 60 = 16.7 gives 17.
    pacer.setCap(60.0);
    QCOMPARE(pacer.intervalMs(), 17);
}

void TestViews::renderer_software_capsFrames_data() {
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<bool>("software");
    QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
    QTest::newRow("softpipe") << "softpipe" << true;
    QTest::newRow("swrast") << "Software Rasterizer (swrast)" << true;
    QTest::newRow("Intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
    // This name contains LLVM although the driver runs on hardware, so LLVM alone must not be
    // taken as a sign of software rendering.
    QTest::newRow("AMD") << "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)" << false;
    QTest::newRow("NVIDIA") << "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2" << false;
    // Without a name the renderer is treated as hardware and gets the full rate.
    QTest::newRow("unknown") << "" << false;
}

void TestViews::renderer_software_capsFrames() {
    QFETCH(QString, renderer);
    QFETCH(bool, software);
    QCOMPARE(isSoftwareRenderer(renderer), software);
    QCOMPARE(frameCapFor(renderer), software ? 30.0 : 60.0);
    // Plots have their own limit, 40 frames a second with a software renderer against 30 for the
    // 3D views.
    QCOMPARE(plotFrameCapFor(renderer), software ? 40.0 : 60.0);
}

// The view paces itself by the renderer its own context got.
void TestViews::poseView_pacedForItsRenderer() {
    PoseGLWidget view(nullptr);
    showView(view);
    // The name comes from the view's own GL context, so it is read after the view has been shown
    // and painted.
    QVERIFY(!view.renderer().isEmpty());
    QCOMPARE(view.frameIntervalMs(), FramePacer::intervalFor(frameCapFor(view.renderer())));
    // The probe has to name the same renderer as the view, or the two could be paced for different
    // ones.
    QCOMPARE(view.renderer(), probeGlRenderer());
}

void TestViews::framePacer_intervalForDisplay_data() {
    QTest::addColumn<double>("hz");
    QTest::addColumn<int>("ms");
    QTest::newRow("60 Hz") << 60.0 << 17;
    QTest::newRow("144 Hz: still at most 60 frames") << 144.0 << 17;
    // 1000 / 50 is exactly 20, so rounding up must not add a millisecond.
    QTest::newRow("50 Hz") << 50.0 << 20;
    QTest::newRow("30 Hz") << 30.0 << 34;

    QTest::newRow("unknown") << 0.0 << 17;
    // NaN compares false with everything, so a plain test for zero or less would let it through;
    // it has to fall back to 60 Hz like an unknown display.
    QTest::newRow("not a number") << double(NAN) << 17;
}

void TestViews::framePacer_intervalForDisplay() {
    QFETCH(double, hz);
    QFETCH(int, ms);
    QCOMPARE(FramePacer::intervalFor(hz), ms);
}

void TestViews::scatterView_empty_showsRingsAndLegendOnly() {
    MagnetoGLWidget view(nullptr);
    showView(view);
    view.setSamples({}, {});
    const QImage image = view.grabFramebuffer();
    saveImage(image, "scatter_view_empty.png");

    const auto white = [](QRgb p) { return isPure(p, 255, 255, 255); };
    const auto background = [](QRgb p) { return isAbout(p, 0.1f, 0.1f, 0.12f); };
    // Looser than isPure(), so that blended pixels of the legend count too, but blue must still
    // clearly outweigh red and green.
    const auto bluish = [](QRgb p) { return qBlue(p) > 120 && qBlue(p) > 2 * qRed(p) + 20 && qBlue(p) > 2 * qGreen(p) + 20; };
    // Around the legend as the view placed it, a little wider for the antialiasing.
    const QRect legend = view.legendRect().adjusted(-5, -5, 5, 5);
    // Read after the grab, so the rectangle belongs to the frame in the image.
    QVERIFY(legend.width() > 40 && legend.top() >= 0);

    QVERIFY(countPixels(image, white) > 500);
    QVERIFY(countPixels(image, bluish, legend) > 30);
    // With no samples there may be nothing reddish in the whole picture, the legend included.
    QCOMPARE(countPixels(image, [](QRgb p) { return qRed(p) > 2 * qBlue(p) + 20; }), 0);
    // Outside the legend every pixel is background or ring (a line of white).
    const int other = countPixels(image, [&](QRgb p) { return !white(p) && !background(p); }) -
                      countPixels(image, [&](QRgb p) { return !white(p) && !background(p); }, legend);
    QCOMPARE(other, 0);
    // The equator ring passes the points where the sphere meets the +-Y axis.
    const OrbitCamera& c = view.camera();
    QVERIFY(near(image, project(c, {0, 1, 0}, kViewSize), 1, white));
    QVERIFY(near(image, project(c, {0, -1, 0}, kViewSize), 1, white));
}

void TestViews::scatterView_correctedOnUnitSphere_blueOnRings() {
    MagnetoGLWidget view(nullptr);
    showView(view);
    // Points on the half of the unit sphere that faces the camera.
    std::vector<QVector3D> corrected;
    // Twelve points with longitudes from -70 to 70 degrees, while the latitude cycles through -35,
    // 0 and 35. At azimuth 0 the camera looks at the middle of that range.
    for (int i = 0; i < 12; ++i) {
        const double lon = (-70 + 140.0 * i / 11) * M_PI / 180.0;
        const double lat = (i % 3 - 1) * 35.0 * M_PI / 180.0;
        corrected.emplace_back(float(std::cos(lat) * std::cos(lon)),
                               float(std::cos(lat) * std::sin(lon)), float(std::sin(lat)));
    }
    view.setSamples({}, corrected);
    const QImage image = view.grabFramebuffer();
    saveImage(image, "scatter_view_points.png");

    const auto blue = [](QRgb p) { return isPure(p, 0, 0, 255); };
    const OrbitCamera& c = view.camera();
    for (const QVector3D& p : corrected)
        QVERIFY2(near(image, project(c, p, kViewSize), 2, blue),
                 qPrintable(QString("no blue point at %1, %2, %3").arg(p.x()).arg(p.y()).arg(p.z())));
    // Each point is an 8-pixel square.
    QVERIFY(countPixels(image, blue) > 12 * 30);
    // The white rings must still be there with the points drawn among them.
    QVERIFY(countPixels(image, [](QRgb p) { return isPure(p, 255, 255, 255); }) > 500);
}

void TestViews::scatterView_rawPoints_red() {
    MagnetoGLWidget view(nullptr);
    showView(view);
    // The first argument holds the raw points, the second the corrected ones, here none.
    view.setSamples({{0, 0, 0}, {0, 0.5f, 0.5f}}, {});
    const QImage image = view.grabFramebuffer();
    const OrbitCamera& c = view.camera();
    const auto red = [](QRgb p) { return isPure(p, 255, 0, 0); };
    QVERIFY(near(image, project(c, {0, 0, 0}, kViewSize), 1, red));
    QVERIFY(near(image, project(c, {0, 0.5f, 0.5f}, kViewSize), 1, red));
    const auto blue = [](QRgb p) { return isPure(p, 0, 0, 255); };
    // Blue may appear in the legend but nowhere else, as there are no corrected points. The
    // rectangle is fixed, columns 5 to 154 and rows 40 to 65.
    const QRect legend(5, 40, 150, 26);
    QCOMPARE(countPixels(image, blue) - countPixels(image, blue, legend), 0);
}

void TestViews::setSamples_ownVectors_swapSafely() {
    MagnetoGLWidget view(nullptr);
    // One point against two, so the swap below cannot go unnoticed.
    const std::vector<QVector3D> raw{{5, 5, 5}};
    const std::vector<QVector3D> corrected{{1, 0, 0}, {0, 1, 0}};
    view.setSamples(raw, corrected);
    // The arguments come from the view itself, in swapped order. If they refer to its own vectors,
    // filling one before the other has been read would lose data.
    view.setSamples(view.correctedSamples(), view.rawSamples());
    QCOMPARE(view.rawSamples(), corrected);
    QCOMPARE(view.correctedSamples(), raw);
    // The same vectors in their own places: storing them over themselves must not empty them.
    view.setSamples(view.rawSamples(), view.correctedSamples());
    QCOMPARE(view.rawSamples(), corrected);
    view.setSamples({}, {});
    QVERIFY(view.rawSamples().empty() && view.correctedSamples().empty());
}

// Provides main() with the QApplication that widgets need. The moc file after it is required
// because TestViews has Q_OBJECT in a source file.
QTEST_MAIN(TestViews)
#include "tst_views.moc"
