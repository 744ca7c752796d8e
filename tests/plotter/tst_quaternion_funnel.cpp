// The batched hand-over of quaternions from the driver's thread to the GUI thread.
#include "app/quaternion_funnel.h"

#include <QCoreApplication>
#include <QTest>

#include <array>
#include <thread>
#include <vector>

class TestQuaternionFunnel : public QObject {
    Q_OBJECT
private slots:
    void burst_everyOneInOrder_newestOnce();
    void separateArrivals_eachIsNewest();
};

using Q = std::array<float, 4>;

// A burst pushed while the GUI thread is busy arrives whole and in order, and the
// newest-only sink hears just its last one.
void TestQuaternionFunnel::burst_everyOneInOrder_newestOnce() {
    std::vector<Q> each, newest;
    QuaternionFunnel funnel([&](float x, float y, float z, float w) { each.push_back({x, y, z, w}); },
                            [&](float x, float y, float z, float w) { newest.push_back({x, y, z, w}); });
    std::thread producer([&] {
        for (int i = 0; i < 500; ++i)
            funnel.push(float(i), 0, 0, 1);
    });
    producer.join();
    QVERIFY(each.empty());  // nothing is delivered on the producer's thread
    QTRY_COMPARE(each.size(), std::size_t(500));
    for (int i = 0; i < 500; ++i)
        QCOMPARE(each[std::size_t(i)][0], float(i));
    QCOMPARE(newest.size(), std::size_t(1));
    QCOMPARE(newest.front()[0], 499.0f);
}

// One at a time, each arrival is a batch of its own: the pose view misses none.
void TestQuaternionFunnel::separateArrivals_eachIsNewest() {
    std::vector<Q> each, newest;
    QuaternionFunnel funnel([&](float x, float y, float z, float w) { each.push_back({x, y, z, w}); },
                            [&](float x, float y, float z, float w) { newest.push_back({x, y, z, w}); });
    for (int i = 0; i < 5; ++i) {
        funnel.push(0, float(i), 0, 1);
        QTRY_COMPARE(each.size(), std::size_t(i + 1));
    }
    QCOMPARE(newest.size(), std::size_t(5));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(newest[std::size_t(i)][1], float(i));
}

QTEST_GUILESS_MAIN(TestQuaternionFunnel)
#include "tst_quaternion_funnel.moc"
