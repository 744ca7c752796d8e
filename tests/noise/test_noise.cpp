// The noise analysis as a library: its Allan deviation against the estimator
// written out the slow way, the noise it finds in still recordings of known
// noise (made up here, and made by the simulated device's noise model), what it
// refuses, and the CSV reader on files in the recorder's own format.

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <random>

#include "noise/allan_deviation.h"
#include "noise/noise_analysis.h"
#include "noise/recording_reader.h"
#include "testsupport/synthetic_still.h"
#include "tools/imu-sim/sim_model.h"

// Checks noise results against answers known beforehand. Qt Test runs the private slots one after
// another, and a slot with a _data partner once for each row of that table. Series are built from
// fixed seeds, so a failure repeats; they go through noise::analyse, whose report or error code is
// then compared with what went in. The reader tests first put a file, folder or pipe into the
// shared temporary directory and then call noise::readRecording on it. AnalysisError is made a
// metatype here because refused() takes it from a table column.
Q_DECLARE_METATYPE(noise::AnalysisError)

namespace {

// Averages of m samples from k on, each summed afresh, and the overlapping
// estimator as its definition reads: no cumulative sums, no mean taken out.
double referenceAdev(const std::vector<double>& y, std::size_t m) {
    const std::size_t n = y.size();
    // Every window is summed from scratch, so the cost grows with n times m. That is slow, but no
    // rounding error carries over from one window to the next.
    auto average = [&](std::size_t k) {
        long double s = 0;
        for (std::size_t j = k; j < k + m; ++j) s += y[j];
        return s / (long double)m;
    };
    long double sum = 0;
    // The number of places where two neighbouring windows of m samples fit. With n = 6000, m = 1
    // gives 5999 terms and m = 3000 gives exactly one. The subtraction is unsigned, so m must not
    // exceed n / 2.
    const std::size_t terms = n - 2 * m + 1;
    for (std::size_t k = 0; k < terms; ++k) {
        const long double d = average(k + m) - average(k);
        sum += d * d;
    }
    // The Allan variance is half the mean squared difference, hence the 2 beside the number of
    // terms; the deviation is its root.
    return double(std::sqrt(sum / (2.0L * (long double)terms)));
}

// The error as a fraction of the wanted value, which therefore must not be zero.
double relative(double got, double want) { return std::abs(got - want) / std::abs(want); }

}  // namespace

class TestNoise : public QObject {
    Q_OBJECT
private slots:
    void allanDeviation_equalsSlowReference_data();
    void allanDeviation_equalsSlowReference();
    void averagingFactors_logSpacedFromTwoToATenth_data();
    void averagingFactors_logSpacedFromTwoToATenth();
    void twoHoursAt200Hz_recoverNAndK_data();
    void twoHoursAt200Hz_recoverNAndK();
    void simulatedDeviceNoise_hasTheDensitiesItWasGiven();
    void hostTimes_rateFromMeanPeriod_gapsCounted();
    void refused_data();
    void refused();
    void fromTo_analyseOnlyThatStretch();
    void progress_canCancel();
    void csv_readsTheRecordersFormat();
    void mcap_readsTheRecordersFormat();
    void csv_refused_data();
    void csv_refused();

private:
    // One directory serves the whole run and is deleted with the test object. The tests share it,
    // so each file in it needs a name of its own.
    QTemporaryDir dir;
};

void TestNoise::allanDeviation_equalsSlowReference_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("white noise") << 0;
    QTest::newRow("random walk") << 1;
    QTest::newRow("white noise on gravity") << 2;
    QTest::newRow("sine and noise") << 3;
}

void TestNoise::allanDeviation_equalsSlowReference() {
    QFETCH(int, kind);
    // Each row gets its own seed, so the kinds do not share a noise sequence and a failing row can
    // be run again unchanged.
    std::mt19937_64 rng(7 + kind);
    std::normal_distribution<double> unit(0.0, 1.0);
    std::vector<double> y(6000);
    double walk = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        // The walk takes a step for every kind, though only kind 1 uses it. Moving this draw into
        // the switch would change the numbers the other kinds see.
        walk += 1e-3 * unit(rng);
        switch (kind) {
        case 0: y[i] = 0.01 * unit(rng); break;
        case 1: y[i] = walk; break;
        // The constant cancels in the differences between windows, so the answer is that of the
        // noise alone. The row shows whether an offset some 500 times the noise costs the fast
        // estimator digits.
        case 2: y[i] = 9.80665 + 0.02 * unit(rng); break;
        default: y[i] = std::sin(double(i) / 150.0) + 0.05 * unit(rng); break;
        }
    }
    std::vector<std::size_t> factors = noise::averagingFactors(y.size());
    // averagingFactors starts at 2 and stops at a tenth of the samples, here 599. Adding 1 and
    // 3000 tests the estimator at both ends of what it can be asked, down to a single term.
    factors.insert(factors.begin(), 1);
    factors.push_back(y.size() / 2);
    const std::vector<double> got = noise::overlappingAllanDeviation(y, factors);
    QCOMPARE(got.size(), factors.size());
    for (std::size_t i = 0; i < factors.size(); ++i) {
        const double want = referenceAdev(y, factors[i]);
        QVERIFY2(relative(got[i], want) < 1e-9,
                 qPrintable(QStringLiteral("m = %1: %2, reference %3").arg(factors[i]).arg(got[i], 0, 'g', 17).arg(want, 0, 'g', 17)));
    }
}

void TestNoise::averagingFactors_logSpacedFromTwoToATenth_data() {
    QTest::addColumn<int>("samples");
    // The smallest count that gives any factors: (211 - 1) / 10 = 21, and the whole numbers 2 to
    // 21 are just the twenty the test asks for. With 210 samples the last would be 20, leaving
    // nineteen, and the list is expected to be empty.
    QTest::newRow("fewest") << 211;
    QTest::newRow("100 s at 200 Hz") << 20000;
    QTest::newRow("two hours at 200 Hz") << 1440000;
}

void TestNoise::averagingFactors_logSpacedFromTwoToATenth() {
    QFETCH(int, samples);
    const std::vector<std::size_t> m = noise::averagingFactors(std::size_t(samples));
    QVERIFY(m.size() >= 20);
    QCOMPARE(m.front(), std::size_t(2));
    QCOMPARE(m.back(), std::size_t((samples - 1) / 10));
    for (std::size_t i = 1; i < m.size(); ++i) {
        QVERIFY(m[i] > m[i - 1]);
        // Even on a log scale: no step much longer than ten a decade asks for.
        QVERIFY2(double(m[i]) / double(m[i - 1]) <= std::max(1.5, double(m[i - 1] + 1) / double(m[i - 1])),
                 qPrintable(QStringLiteral("%1 -> %2").arg(m[i - 1]).arg(m[i])));
    }
    QVERIFY(noise::averagingFactors(210).empty());
}

void TestNoise::twoHoursAt200Hz_recoverNAndK_data() {
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("seed 1") << 1u;
    QTest::newRow("seed 2") << 2u;
}

void TestNoise::twoHoursAt200Hz_recoverNAndK() {
    QFETCH(unsigned, seed);
    const synthetic::Truth truth = synthetic::typicalTruth();
    const noise::ImuSeries series = synthetic::still(truth, 200.0, 7200.0, seed);
    // 7200 s at 200 Hz, without a sample at the closing end.
    QCOMPARE(series.size(), std::size_t(1440000));
    const noise::AnalysisResult r = noise::analyse(series);
    QVERIFY2(r.ok(), r.message.c_str());
    QVERIFY(std::abs(r.report.rateHz - 200.0) < 0.01);
    QCOMPARE(r.report.gaps, std::size_t(0));
    // Pairs each sensor's result with the truth it was made from, by pointer, so that one loop
    // checks all six axes.
    const std::pair<const noise::SensorNoise*, const std::array<synthetic::AxisTruth, 3>*> sensors[] = {
        {&r.report.gyro, &truth.gyro}, {&r.report.accel, &truth.accel}};
    for (const auto& [found, known] : sensors)
        for (int a = 0; a < 3; ++a) {
            const noise::NoiseTerms& t = found->axes[a].terms;
            const synthetic::AxisTruth& k = (*known)[a];
            // White noise is held to 5 % but the random walk below to 35 %. The walk shows at long
            // averaging times, where even two hours hold few independent averages, so its estimate
            // scatters far more.
            QVERIFY2(relative(t.noiseDensity, k.white) < 0.05,
                     qPrintable(QStringLiteral("axis %1: N %2, truth %3").arg(a).arg(t.noiseDensity).arg(k.white)));
            QVERIFY2(relative(t.randomWalk, k.walk) < 0.35,
                     qPrintable(QStringLiteral("axis %1: K %2, truth %3").arg(a).arg(t.randomWalk).arg(k.walk)));
            // White noise rules the short averaging times and the walk the long ones. These two
            // lines check that each term was read from its own end of the curve, not merely that
            // its value came out right.
            QVERIFY(!t.noiseDensityRange.empty() && t.noiseDensityRange.from < 1.0);
            QVERIFY(!t.randomWalkRange.empty() && t.randomWalkRange.to > 100.0);
            // B is read off the curve itself: its measured minimum over 0.664.
            const auto& dev = found->axes[a].deviations;
            QCOMPARE(t.biasInstability, *std::min_element(dev.begin(), dev.end()) / 0.664);
        }
}

void TestNoise::simulatedDeviceNoise_hasTheDensitiesItWasGiven() {
    // The simulated device's knobs in the units an estimator's configuration uses.
    const imusim::NoiseDensity gyro{2.0e-4, 1.0e-5}, accel{1.5e-3, 2.0e-4};
    imusim::model::SensorNoise gyroNoise(gyro), accelNoise(accel);
    std::mt19937 rng(3);
    const double rate = 200.0;
    noise::ImuSeries series;
    for (int i = 0; i < 1440000; ++i) {
        // Time is worked out from the index rather than added up, so rounding does not build up
        // over 1.44 million steps.
        const double t = i / rate;
        // Both sensors draw from the same generator, the gyro first. Swapping the two calls would
        // give different noise for the same seed.
        const imusim::Vec3 g = gyroNoise.next(t, 1.0 / rate, rng), a = accelNoise.next(t, 1.0 / rate, rng);
        series.append(t, {g[0], g[1], g[2]}, {a[0], a[1], 9.80665 + a[2]});
    }
    const noise::AnalysisResult r = noise::analyse(series);
    QVERIFY2(r.ok(), r.message.c_str());
    for (int a = 0; a < 3; ++a) {
        QVERIFY(relative(r.report.gyro.axes[a].terms.noiseDensity, gyro.white) < 0.05);
        QVERIFY(relative(r.report.gyro.axes[a].terms.randomWalk, gyro.walk) < 0.35);
        QVERIFY(relative(r.report.accel.axes[a].terms.noiseDensity, accel.white) < 0.05);
        QVERIFY(relative(r.report.accel.axes[a].terms.randomWalk, accel.walk) < 0.35);
    }
}

void TestNoise::hostTimes_rateFromMeanPeriod_gapsCounted() {
    noise::ImuSeries s = synthetic::still(synthetic::typicalTruth(), 100.0, 150.0, 5, 0.008);
    // Three stretches lost (0.3 s each), as a host that fell behind would lose them.
    noise::ImuSeries cut;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The nominal time decides what is dropped, not the recorded stamp, so each gap loses
        // exactly 30 samples however the stamps fall.
        const double t = double(i) / 100.0;
        if ((t >= 20 && t < 20.3) || (t >= 70 && t < 70.3) || (t >= 120 && t < 120.3)) continue;
        cut.append(s.time[i], {s.gyro[0][i], s.gyro[1][i], s.gyro[2][i]}, {s.accel[0][i], s.accel[1][i], s.accel[2][i]});
    }
    const noise::AnalysisResult r = noise::analyse(cut);
    QVERIFY2(r.ok(), r.message.c_str());
    QCOMPARE(r.report.gaps, std::size_t(3));
    QCOMPARE(r.report.samples, cut.size());
    // The gaps count towards the mean period. 90 of 15000 samples are gone, so roughly 150 s over
    // 14909 steps gives about 99.4 Hz, not 100.
    const double meanPeriod = (cut.time.back() - cut.time.front()) / double(cut.size() - 1);
    QVERIFY(relative(r.report.rateHz, 1.0 / meanPeriod) < 1e-12);
    // Every averaging time a whole number of mean periods, from two of them.
    const auto& taus = r.report.gyro.axes[0].taus;
    QVERIFY(relative(taus.front(), 2 * meanPeriod) < 1e-12);
    for (double tau : taus) QVERIFY(std::abs(tau / meanPeriod - std::round(tau / meanPeriod)) < 1e-6);
    QVERIFY(taus.back() <= r.report.durationSeconds / 10 + 1e-9);
}

void TestNoise::refused_data() {
    // The number is only a key into refused(), so the rows need not be in order. The rows that
    // expect None guard the other side: limits drawn too tight would refuse a still device.
    QTest::addColumn<int>("change");
    QTest::addColumn<noise::AnalysisError>("error");
    QTest::newRow("99 s") << 0 << noise::AnalysisError::TooShort;
    QTest::newRow("time goes back") << 1 << noise::AnalysisError::TimeGoesBack;
    QTest::newRow("turned for two seconds") << 2 << noise::AnalysisError::Moved;
    QTest::newRow("tilted by 5 degrees") << 3 << noise::AnalysisError::Moved;
    QTest::newRow("a slow turn, 1 deg/s for a minute") << 4 << noise::AnalysisError::Moved;
    QTest::newRow("a NaN") << 5 << noise::AnalysisError::NotFinite;
    QTest::newRow("one time for all") << 6 << noise::AnalysisError::NoRate;
    QTest::newRow("the simulated device's slow trajectory") << 9 << noise::AnalysisError::Moved;
    QTest::newRow("noisy but still") << 7 << noise::AnalysisError::None;
    QTest::newRow("still, drifting bias") << 8 << noise::AnalysisError::None;
}

void TestNoise::refused() {
    QFETCH(int, change);
    QFETCH(noise::AnalysisError, error);
    synthetic::Truth truth = synthetic::typicalTruth();
    // Changes 7 and 8 alter the truth before the series is made from it, and change 0 its length;
    // the others spoil a finished series.
    if (change == 7)
        for (auto& a : truth.gyro) a.white = 0.01;  // 0.14 rad/s a sample at 200 Hz
    if (change == 8)
        for (auto& a : truth.accel) a.walk = 2e-3;
    noise::ImuSeries s = synthetic::still(truth, 200.0, change == 0 ? 99.0 : 120.0, 11);
    const std::size_t mid = s.size() / 2;
    switch (change) {
    case 1: s.time[mid] = s.time[mid - 1] - 0.001; break;
    case 2:
        // 400 samples are two seconds, at 0.8 rad/s. A turn about the vertical leaves gravity
        // where it was, so the accelerometer stays untouched and the gyro alone must give the
        // movement away.
        for (std::size_t i = mid; i < mid + 400; ++i) s.gyro[2][i] += 0.8;
        break;
    case 3: {
        const double tilt = 5.0 * M_PI / 180.0;
        // The tilt stays to the end and the gyro is left alone, so the accelerometer must show it:
        // x gains about 0.85 m/s² while z loses only 0.04.
        for (std::size_t i = mid; i < s.size(); ++i) {
            s.accel[0][i] += 9.80665 * std::sin(tilt);
            s.accel[2][i] -= 9.80665 * (1 - std::cos(tilt));
        }
        break;
    }
    case 4: {
        // Too slow for the gyro's limit; the tilt it builds shows on the accelerometer.
        const double rate = M_PI / 180.0;
        // At 120 s and 200 Hz, mid is sample 12000, so the turn fills the second half. It ends
        // near 60 degrees, where y has gained about 8.5 m/s².
        for (std::size_t i = mid; i < s.size(); ++i) {
            const double angle = rate * std::min(60.0, s.time[i] - s.time[mid]);
            if (i < mid + 12000) s.gyro[0][i] += rate;
            s.accel[1][i] += 9.80665 * std::sin(angle);
            s.accel[2][i] -= 9.80665 * (1 - std::cos(angle));
        }
        break;
    }
    case 5: s.accel[1][mid] = std::nan(""); break;
    // Equal times do not go backwards, but they span nothing, so there is no period to take a rate
    // from.
    case 6: std::fill(s.time.begin(), s.time.end(), 1.0); break;
    case 9:
        // Smooth turns of periods 17 to 29 s, which change little from one second to the next.
        for (std::size_t i = 0; i < s.size(); ++i) {
            const imusim::Vec3 rate = imusim::model::trajectoryRates(s.time[i]);
            const imusim::Vec3 force = imusim::model::specificForce(imusim::model::trajectory(s.time[i]));
            for (int k = 0; k < 3; ++k) {
                // The still series already holds these offsets. Taking them out leaves its noise
                // around the trajectory's own rates and forces, instead of adding one constant on
                // top of another.
                s.gyro[k][i] += rate[k] - truth.gyro[k].offset;
                s.accel[k][i] += force[k] - truth.accel[k].offset;
            }
        }
        break;
    default: break;
    }
    const noise::AnalysisResult r = noise::analyse(s);
    QVERIFY2(r.error == error, r.message.c_str());
    // The message must be filled in for each refusal and stay empty on success.
    QCOMPARE(r.message.empty(), error == noise::AnalysisError::None);
}

void TestNoise::fromTo_analyseOnlyThatStretch() {
    const noise::ImuSeries s = synthetic::still(synthetic::typicalTruth(), 200.0, 300.0, 13, 0.0);
    noise::AnalysisOptions o;
    o.fromSeconds = 50;
    o.toSeconds = 200;
    const noise::AnalysisResult r = noise::analyse(s, o);
    QVERIFY2(r.ok(), r.message.c_str());
    QCOMPARE(r.report.fromSeconds, 50.0);
    QCOMPARE(r.report.toSeconds, 200.0);
    // Both ends of the stretch belong to it: 150 s at 200 Hz is 30000 steps, so 30001 samples.
    QCOMPARE(r.report.samples, std::size_t(150 * 200 + 1));
    // A stretch of the right length, but the device moved outside it.
    noise::ImuSeries moved = s;
    // The first 2000 samples are the first 10 s, well before the stretch starts at 50 s. The same
    // series must pass with the options and be refused without them.
    for (std::size_t i = 0; i < 2000; ++i) moved.gyro[1][i] += 1.0;
    QVERIFY(noise::analyse(moved, o).ok());
    QCOMPARE(noise::analyse(moved).error, noise::AnalysisError::Moved);
    // Leaves 90 s. The length is judged on the stretch chosen, not on the 300 s recorded.
    o.toSeconds = 140;
    QCOMPARE(noise::analyse(s, o).error, noise::AnalysisError::TooShort);
}

void TestNoise::progress_canCancel() {
    const noise::ImuSeries s = synthetic::still(synthetic::typicalTruth(), 200.0, 120.0, 17);
    std::vector<double> seen;
    noise::AnalysisOptions o;
    // Returning true lets the analysis go on; returning false, as further down, ends it with
    // Cancelled.
    o.progress = [&seen](double f) {
        seen.push_back(f);
        return true;
    };
    QVERIFY(noise::analyse(s, o).ok());
    QVERIFY(seen.size() >= 2);
    QCOMPARE(seen.front(), 0.0);
    QCOMPARE(seen.back(), 1.0);
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    o.progress = [](double) { return false; };
    const noise::AnalysisResult cancelled = noise::analyse(s, o);
    QCOMPARE(cancelled.error, noise::AnalysisError::Cancelled);
}

void TestNoise::csv_readsTheRecordersFormat() {
    const noise::ImuSeries s = synthetic::still(synthetic::typicalTruth(), 200.0, 10.0, 19);
    const std::string path = dir.filePath(QStringLiteral("rec.csv")).toStdString();
    QVERIFY(synthetic::writeCsv(path, s));
    // A frame with only a quaternion, as after switching outputs: skipped, counted.
    {
        // Appends, to keep the rows already written. The enclosing braces close the stream, and so
        // flush the line, before the reader opens the file.
        std::ofstream out(path, std::ios::app);
        std::string line;
        DecodedFrame f;
        f.items = 1u << 2;
        CsvFormat::appendLine(line, 10000000, f);
        out << line;
    }
    noise::ImuSeries got;
    noise::ReadInfo info;
    std::string error;
    QVERIFY2(noise::readRecording(path, got, error, info), error.c_str());
    QCOMPARE(got.size(), s.size());
    // The row count includes the skipped one.
    QCOMPARE(info.rows, s.size() + 1);
    QCOMPARE(info.skippedRows, std::size_t(1));
    for (std::size_t i = 0; i < s.size(); i += 97) {
        QCOMPARE(got.time[i], std::round(s.time[i] * 1e6) / 1e6);
        for (int k = 0; k < 3; ++k) {
            // The recorder's values are floats, so the double from the series is narrowed first.
            // The text must carry enough digits to give that same float back.
            QCOMPARE(got.gyro[k][i], double(float(s.gyro[k][i])));
            QCOMPARE(got.accel[k][i], double(float(s.accel[k][i])));
        }
    }
}

void TestNoise::mcap_readsTheRecordersFormat() {
    const noise::ImuSeries s = synthetic::still(synthetic::typicalTruth(), 200.0, 120.0, 23);
    const std::string path = dir.filePath(QStringLiteral("rec.mcap")).toStdString();
    QVERIFY(synthetic::writeMcap(path, s, 1798761600000000000));  // 2027-01-01, a system clock's stamp
    noise::ImuSeries got;
    noise::ReadInfo info;
    std::string error;
    std::vector<double> seen;
    const auto progress = [&](double f) {
        seen.push_back(f);
        return true;
    };
    QVERIFY2(noise::readRecording(path, got, error, info, progress), error.c_str());
    QCOMPARE(got.size(), s.size());
    QCOMPARE(info.skippedRows, std::size_t(0));
    QVERIFY(!seen.empty());
    QCOMPARE(seen.back(), 1.0);
    // Times from the first sample, to the microsecond the stamp carried.
    const double t0 = std::round(s.time[0] * 1e6) / 1e6;
    for (std::size_t i = 0; i < s.size(); i += 97) {
        // Unlike the CSV, which keeps its times as written, these are counted from the first
        // sample. The first is thus 0, where a relative comparison would be of no use, so the
        // limit is absolute.
        QVERIFY(std::abs(got.time[i] - (std::round(s.time[i] * 1e6) / 1e6 - t0)) < 1e-9);
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(got.gyro[k][i], double(float(s.gyro[k][i])));
            QCOMPARE(got.accel[k][i], double(float(s.accel[k][i])));
        }
    }
    // And the analysis takes it as it takes the CSV.
    const noise::AnalysisResult r = noise::analyse(got);
    QVERIFY2(r.ok(), r.message.c_str());
    QVERIFY(std::abs(r.report.rateHz - 200.0) < 1.0);
    // Cancelled while reading.
    QVERIFY(!noise::readRecording(path, got, error, info, [](double) { return false; }));
    QCOMPARE(QString::fromStdString(error), QStringLiteral("cancelled"));
}

void TestNoise::csv_refused_data() {
    QTest::addColumn<QByteArray>("content");  // "dir" and "fifo" for those
    // Only a part of the error text, looked for anywhere in it, so the wording around it may
    // change.
    QTest::addColumn<QString>("message");
    const QByteArray header = QByteArray::fromStdString(CsvFormat::header());
    QTest::newRow("empty") << QByteArray() << "empty";
    QTest::newRow("no header") << QByteArray("0.1,1,2,3,4,5,6\n") << "no time column";
    QTest::newRow("no accel columns") << QByteArray("time [s],rate_x,rate_y,rate_z\n0,1,2,3\n") << "no linear acceleration columns";
    // The 17 commas add empty cells up to 24, so that the row is not refused for being short
    // before its real fault is found. They have to follow the header's column count.
    QTest::newRow("rates never on") << header + "0.000100,,,,1,2,3" + QByteArray(17, ',') + "\n" << "switch the angular rates on";
    QTest::newRow("not a number") << header + "0.000100,1,2,x3,1,2,3" + QByteArray(17, ',') + "\n" << "line 2: rate_z is \"x3\"";
    QTest::newRow("nan") << header + "0.000100,1,2,3,nan,2,3" + QByteArray(17, ',') + "\n" << "line 2: accel_x is \"nan\", not a finite number";
    QTest::newRow("short line") << header + "0.000100,1,2\n" << "line 2 has 3 cells";
    // The length is given because a QByteArray made from the bare literal would end at the first
    // NUL.
    QTest::newRow("NUL bytes") << QByteArray("t\0i\0m\0e\0", 8) << "NUL";
    QTest::newRow("MCAP") << QByteArray("\x89MCAP0\r\n\x01\x02", 10) << "MCAP";
    QTest::newRow("folder") << QByteArray("dir") << "a folder";
    QTest::newRow("named pipe") << QByteArray("fifo") << "a named pipe";
}

void TestNoise::csv_refused() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    // The row's name becomes the file name, which keeps the rows apart. None has an extension, so
    // the MCAP row has to be known by its first bytes.
    const QString path = dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    if (content == "dir") {
        QVERIFY(QDir().mkpath(path));
    } else if (content == "fifo") {
        // Nobody writes to this pipe, so a plain blocking open for reading would hang the test.
        // The reader has to find out what the path is before it opens it that way.
        QCOMPARE(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    } else {
        // Binary mode keeps the bytes as given. The stream is a temporary, closed at the end of
        // this statement, so the content is on disk before it is read.
        std::ofstream(path.toStdString(), std::ios::binary).write(content.constData(), content.size());
    }
    noise::ImuSeries got;
    noise::ReadInfo info;
    std::string error;
    QVERIFY(!noise::readRecording(path.toStdString(), got, error, info));
    QVERIFY2(QString::fromStdString(error).contains(message), error.c_str());
}

// Runs with a QCoreApplication, so no display is needed. The class is declared in a source file,
// so its moc output must be included at the end.
QTEST_GUILESS_MAIN(TestNoise)
#include "test_noise.moc"
