// The hand-over of a drained batch of live samples to the plot and the pose
// view: every quaternion with its own values and in order, the newest turning
// the pose view; every measurement to its own history in the plot, in time order.
#include "app/live_views.h"

#include <QApplication>
#include <QComboBox>
#include <QToolButton>
#include <QGraphicsView>
#include <QTest>

#include <cmath>
#include <vector>

#include "app/plot_choice.h"
#include "session/live_feed.h"
#include "session/live_items.h"
#include "views/pose_gl_widget.h"
#include "views/rpy_plotter.h"

namespace {

// Samples 10 ms apart, as a 100 Hz stream brings them.
std::int64_t nextTimeNs = 0;

LiveSample sampleWith(LiveItem item, std::vector<float> values) {
    LiveSample s;
    nextTimeNs += 10000000;
    s.timeNs = nextTimeNs;
    s.frame.items = 1u << int(item);
    const int offset = DecodedFrame::offsetOf(int(item));
    for (std::size_t i = 0; i < values.size(); ++i) s.frame.values[offset + int(i)] = values[i];
    return s;
}

// A turn about x by `deg`, as the device sends it (x, y, z, w).
LiveSample rolled(float deg) {
    const double half = double(deg) * M_PI / 360.0;
    return sampleWith(LiveItem::Quaternion, {float(std::sin(half)), 0.0f, 0.0f, float(std::cos(half))});
}

struct Views {
    QGraphicsView view;
    QComboBox combo;
    QComboBox window;
    QToolButton pause;
    RpyPlotter plot;
    PlotChoice choice{&combo, &window, &pause, &plot};
    PoseGLWidget pose{nullptr};
    LiveViews live{&plot, &choice, &pose};
    Views() { plot.attach(&view); }

    std::vector<float> newest(RpyPlotter::Angle curve, int n) const {
        const std::vector<float> h = plot.values(curve);
        const int count = plot.sampleCount();
        return std::vector<float>(h.begin() + (count - n), h.begin() + count);
    }
};

bool near(const std::vector<float>& got, const std::vector<float>& want) {
    if (got.size() != want.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (std::abs(got[i] - want[i]) > 1e-3f) return false;
    return true;
}

QString text(const std::vector<float>& v) {
    QStringList parts;
    for (float f : v) parts << QString::number(double(f));
    return parts.join(QStringLiteral(", "));
}

}  // namespace

class TestLiveViews : public QObject {
    Q_OBJECT
private slots:
    // Two quaternions back to back (as one frame with two items gives them) are
    // two points of the plot, each with its own angle.
    void angles_everyQuaternionInOrder_poseShowsTheNewest() {
        Views v;
        v.live.show({rolled(10.0f), sampleWith(LiveItem::AngularRates, {1.0f, 2.0f, 3.0f}), rolled(20.0f),
                     rolled(30.0f)});
        QCOMPARE(v.plot.samplesAdded(), quint64(3));
        const std::vector<float> roll = v.newest(RpyPlotter::Roll, 3);
        QVERIFY2(near(roll, {10.0f, 20.0f, 30.0f}), qPrintable(text(roll)));
        QVERIFY(std::abs(v.pose.rollDeg() - 30.0f) < 1e-3f);
    }

    // Once the selector offers what arrived and the rates are chosen, the plot
    // shows every rate sample; the field went to its own history, and the pose
    // view still turns.
    void otherMeasurement_everySampleOfItAndNothingElse() {
        Views v;
        v.live.show({rolled(5.0f), sampleWith(LiveItem::AngularRates, {0.0f, 0.0f, 0.0f})});
        v.choice.refresh();
        const int index = v.combo.findData(int(RpyPlotter::Measurement::AngularRate));
        QVERIFY(index >= 0);
        v.combo.setCurrentIndex(index);
        QCOMPARE(v.plot.measurement(), RpyPlotter::Measurement::AngularRate);

        const quint64 before = v.plot.samplesAdded();
        v.live.show({sampleWith(LiveItem::AngularRates, {1.0f, -1.0f, 0.5f}), rolled(40.0f),
                     sampleWith(LiveItem::MagneticField, {7.0f, 7.0f, 7.0f}),
                     sampleWith(LiveItem::AngularRates, {2.0f, -2.0f, 1.0f})});
        QCOMPARE(v.plot.samplesAdded() - before, quint64(2));
        QCOMPARE(v.plot.sampleCount(RpyPlotter::Measurement::MagneticField), 1);
        const std::vector<float> x = v.newest(RpyPlotter::Roll, 2);
        const std::vector<float> y = v.newest(RpyPlotter::Pitch, 2);
        QVERIFY2(near(x, {1.0f, 2.0f}) && near(y, {-1.0f, -2.0f}), qPrintable(text(x) + " / " + text(y)));
        QVERIFY(std::abs(v.pose.rollDeg() - 40.0f) < 1e-3f);
    }
};

QTEST_MAIN(TestLiveViews)
#include "tst_live_views.moc"
