// The calibration dialog's download of the device's own samples, the ways it is
// closed (each restores the previous outputs once), and serial errors.

#include <QLabel>
#include <QWindow>
#include <QtTest>

#include "calibration/recording_download.h"
#include "calibration_rig.h"

using namespace caltest;

namespace {

using Requests = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
using Masks = std::vector<std::uint16_t>;

// The order here fixes the order of names in the strings enabledButtons returns, so reordering the
// array breaks every comparison with more than one name.
const char* const ACTION_BUTTONS[] = {"push_start_calib", "push_stop_calib", "pushButton", "push_apply_calib",
                                      "push_save_device"};

// Builds one string from the object names of the enabled buttons, so a single comparison checks
// both which are enabled and which are not. push_close is tested apart and comes last;
// "push_close" alone means that all five action buttons are locked.
QString enabledButtons(QWidget& dlg) {
    QStringList on;
    for (const char* b : ACTION_BUTTONS)
        if (child<QPushButton>(dlg, b)->isEnabled()) on << b;
    if (child<QPushButton>(dlg, "push_close")->isEnabled()) on << "push_close";
    return on.join(' ');
}

// Runs the dialog modally, does `action` once it is up, and ends it after 20 s
// with result 99 if the action did not.
int execWith(MagnetoCalibrationDialog& dlg, const std::function<void()>& action) {
    // Both timers must be set before exec, which blocks until the dialog ends; they fire inside
    // its own event loop. With dlg as context object, a timer still pending when the dialog is
    // destroyed never runs.
    QTimer::singleShot(200, &dlg, action);
    // The qualified call goes straight to QDialog::done, past any override in the dialog, so the
    // timeout ends exec with 99 and cannot be mistaken for a normal close, which gives Rejected
    // (0).
    QTimer::singleShot(20000, &dlg, [&dlg] { dlg.QDialog::done(99); });
    return dlg.exec();
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data only supplies the
// rows for the test of the same name. Each test builds its own Rig and dialog, so no device state
// or log lines carry over.
class TestCalibrationLoad : public QObject {
    Q_OBJECT
private slots:
    void load_reportedSize300_requestsThreeBlocks();
    void load_deviceSamples_fitsShowsAndLocksButtons();
    void load_sizeZero_endsAndRestoresOutputs();
    void load_failingBlock_logsAndGoesOn();
    void load_whileCollecting_doesNothing();
    void close_restoresPrevMaskOnce_data();
    void close_restoresPrevMaskOnce();
    void closeDuringLoad_stopsLoadAndRestoresPrevMaskLast();
    void serialError_isLoggedAndNotFatal();
    void load_sizeBeyondDevice_endsWithMessageAndRestoresOutputs_data();
    void load_sizeBeyondDevice_endsWithMessageAndRestoresOutputs();
};

// The simulator holds 48 samples, which at six to a block would fill 8 blocks, but it reports 300
// bytes. The reported size decides: 128 + 128 leaves 44 bytes, so a third block is asked for and
// then the load stops.
void TestCalibrationLoad::load_reportedSize300_requestsThreeBlocks() {
    Rig rig;
    QVERIFY(rig.open());
    const auto recorded = modelSamples(rig.sim, 48);
    rig.sim.setRecordedSamples(recorded);
    rig.sim.setReportedDataSize(300);
    MagnetoCalibrationDialog dlg(rig.session(), nullptr, PREV_MASK);
    dlg.show();
    click(dlg, "pushButton");
    QVERIFY(rig.settle());

    QCOMPARE(blockRequests(rig.sim), (Requests{{0, 128}, {128, 256}, {256, 12}}));
    // The load silences the outputs with mask 0 and afterwards writes back the mask with RAW_BIT
    // still set, as the dialog stays open. Only closing the dialog writes PREV_MASK alone.
    QCOMPARE(masksWritten(rig.sim), (Masks{0, PREV_MASK | RAW_BIT}));
    std::vector<int> order;
    for (const auto& r : rig.sim.received()) order.push_back(code(r));
    // Compares everything the device received, so a stray or repeated command fails too. The
    // outputs go off before the size is asked for and come back only after the last block.
    QCOMPARE(order, (std::vector<int>{imu::ID_READ, imu::ID_WRITE, imu::ID_CALIBRATION_DATA_SIZE,
                                      imu::ID_CALIBRATION_DATA, imu::ID_CALIBRATION_DATA, imu::ID_CALIBRATION_DATA,
                                      imu::ID_WRITE}));

    // Three blocks of six samples; 18 is too few for the view.
    QCOMPARE(dlg.collectedSamples(), decltype(recorded)(recorded.begin(), recorded.begin() + 18));
    QVERIFY(shown(dlg).empty());
    QCOMPARE(logLines(dlg), (QStringList{"Reading 300 bytes ...", "Reading block 0", "Reading block 128",
                                         "Reading block 256", "Data load successful from device: 18 points",
                                         "Calibration stopped.", qualityLine(dlg)}));
    QCOMPARE(field(dlg, "samplesLineEdit"), QStringLiteral("18"));
    QCOMPARE(rig.sim.current().outputs, PREV_MASK | RAW_BIT);
}

void TestCalibrationLoad::load_deviceSamples_fitsShowsAndLocksButtons() {
    Rig rig;
    QVERIFY(rig.open());
    rig.sim.setRecordedSamples(modelSamples(rig.sim, 120, 2.0));
    MagnetoCalibrationDialog dlg(rig.session(), nullptr, PREV_MASK);
    dlg.show();
    QString during;
    // Set before the click and run by the event loop once the load has begun. After settle returns
    // the load is over and the buttons are unlocked, so reading them there would miss the locked
    // state.
    QTimer::singleShot(0, &dlg, [&] { during = enabledButtons(dlg); });
    click(dlg, "pushButton");
    QVERIFY(rig.settle());

    QCOMPARE(during, QStringLiteral("push_close"));
    // push_save_device is not in the list: a load with a Good fit enables Apply, but not saving.
    QCOMPARE(enabledButtons(dlg), QStringLiteral("push_start_calib push_stop_calib pushButton push_apply_calib "
                                                 "push_close"));
    QCOMPARE(blockRequests(rig.sim).size(), std::size_t(20));
    QCOMPARE(dlg.collectedSamples().size(), std::size_t(120));
    QCOMPARE(shown(dlg).size(), std::size_t(120));
    // The view gets corrected samples scaled to the unit sphere, so each must have length 1 within
    // 2 %.
    for (const QVector3D& q : shown(dlg)) QVERIFY(std::abs(q.length() - 1.f) < 0.02f);
    // The centre must come out within 1 % of the field of 480, that is 4.8 raw units, of the
    // simulated offset.
    QVERIFY((dlg.fittedBias() - Eigen::Vector3f(120, -45, 30)).norm() < 0.01f * 480.f);
    QCOMPARE(field(dlg, "qualityLineEdit"), QStringLiteral("Good"));
    const QStringList lines = logLines(dlg);
    QCOMPARE(lines.value(0), QStringLiteral("Reading 2560 bytes ..."));
    QCOMPARE(lines.value(20), QStringLiteral("Reading block 2432"));
    QCOMPARE(lines.mid(21), (QStringList{"Data load successful from device: 120 points", "Calibration stopped.",
                                         qualityLine(dlg)}));
}

// No samples are recorded, so the size comes back as 0. The outputs are already off by then, so
// this early end has to write the mask back as well.
void TestCalibrationLoad::load_sizeZero_endsAndRestoresOutputs() {
    Rig rig;
    QVERIFY(rig.open());
    MagnetoCalibrationDialog dlg(rig.session(), nullptr, PREV_MASK);
    dlg.show();
    click(dlg, "pushButton");
    QVERIFY(rig.settle());
    QCOMPARE(logLines(dlg), (QStringList{"Reading 0 bytes ...", "The device has no recorded samples."}));
    QVERIFY(blockRequests(rig.sim).empty());
    QCOMPARE(masksWritten(rig.sim), (Masks{0, PREV_MASK | RAW_BIT}));
    QCOMPARE(rig.sim.current().outputs, PREV_MASK | RAW_BIT);
    QVERIFY(dlg.collectedSamples().empty());
}

void TestCalibrationLoad::load_failingBlock_logsAndGoesOn() {
    Rig rig;
    QVERIFY(rig.open());
    const auto recorded = modelSamples(rig.sim, 18);
    // 18 samples make three blocks, 384 bytes. Block requests are numbered from 0 below: number 0,
    // for the first block, is answered, and 1 to 4 are not.
    rig.sim.setRecordedSamples(recorded);
    // Four sends go unanswered: the three the second block makes in its 3 s (the
    // driver resends 1.3 s apart), so it fails, and the third block's first.
    for (int n = 1; n <= 4; ++n) rig.sim.failBlockRequest(n);
    MagnetoCalibrationDialog dlg(rig.session(), nullptr, PREV_MASK);
    dlg.show();
    click(dlg, "pushButton");
    QVERIFY(rig.settle());

    const Requests requests = blockRequests(rig.sim);
    // One request for the first block, three unanswered ones for the second, and two for the
    // third, whose resend gets through.
    QCOMPARE(requests.size(), std::size_t(1 + 3 + 2));
    QCOMPARE(requests.front(), (std::pair<std::uint32_t, std::uint32_t>(0, 128)));
    QCOMPARE(requests[1], (std::pair<std::uint32_t, std::uint32_t>(128, 256)));
    QCOMPARE(requests.back(), (std::pair<std::uint32_t, std::uint32_t>(256, 384)));
    QCOMPARE(logLines(dlg), (QStringList{"Reading 384 bytes ...", "Reading block 0", "Reading block 128",
                                         " Read failed", "Reading block 256",
                                         "Data load successful from device: 12 points", "Calibration stopped.",
                                         qualityLine(dlg)}));
    // Samples 6 to 11 were in the failed block. The others close up without a gap or placeholder,
    // so 12 samples remain in their recorded order.
    std::vector<std::array<float, 3>> kept(recorded.begin(), recorded.begin() + 6);
    kept.insert(kept.end(), recorded.begin() + 12, recorded.end());
    QCOMPARE(dlg.collectedSamples(), kept);
    QCOMPARE(masksWritten(rig.sim), (Masks{0, PREV_MASK | RAW_BIT}));
}

void TestCalibrationLoad::load_whileCollecting_doesNothing() {
    Rig rig;
    QVERIFY(rig.open());
    rig.sim.setRecordedSamples(modelSamples(rig.sim, 30));
    MagnetoCalibrationDialog dlg(rig.session(), nullptr, PREV_MASK);
    dlg.show();
    click(dlg, "push_start_calib");
    // Waits for a first live sample, so that the load button is clicked while a collection is
    // really under way.
    QTRY_VERIFY(!dlg.collectedSamples().empty());
    click(dlg, "pushButton");
    QVERIFY(rig.settle());
    QTest::qWait(300);
    // Not even the read of the current outputs may go out; the wait before this gives a delayed
    // command time to show up.
    QVERIFY(rig.sim.received().empty());
    QCOMPARE(logLines(dlg), QStringList{"Calibration started..."});
    QVERIFY(dlg.isCollecting());
}

void TestCalibrationLoad::close_restoresPrevMaskOnce_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Close button") << "button";
    QTest::newRow("window close button") << "window";
    QTest::newRow("Escape") << "escape";
}

void TestCalibrationLoad::close_restoresPrevMaskOnce() {
    QFETCH(QString, how);
    Rig rig;
    QVERIFY(rig.open());
    MagnetoCalibrationDialog dlg(rig.session(), nullptr, PREV_MASK);
    // Has to be registered before the message is printed. It also acts as a check: Qt Test fails
    // the test if the message never comes.
    if (how == "button")
        QTest::ignoreMessage(QtDebugMsg, "Close button clicked. Restoring outputs with prevMask = 100");
    const int result = execWith(dlg, [&] {
        if (how == "button") {
            click(dlg, "push_close");
        } else if (how == "window") {
            dlg.windowHandle()->close();  // what the window manager's close button does
        } else {
            // The key goes to the widget with the focus, as it would for a user, and reaches the
            // dialog only if that widget lets it pass. Without a focus widget it goes to the
            // dialog directly.
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : &dlg, Qt::Key_Escape);
        }
    });
    // Also rules out the 99 with which execWith ends a dialog that did not close.
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(rig.settle());
    QCOMPARE(masksWritten(rig.sim), Masks{PREV_MASK});
    QCOMPARE(rig.sim.current().outputs, PREV_MASK);
    // Closing again (or destroying) sends nothing more.
    dlg.close();
    QTest::qWait(50);
    QCOMPARE(masksWritten(rig.sim), Masks{PREV_MASK});
}

// A close during the download ends it at once and leaves the device with the
// previous outputs, not with the mask the load remembered.
void TestCalibrationLoad::closeDuringLoad_stopsLoadAndRestoresPrevMaskLast() {
    Rig rig;
    QVERIFY(rig.open());
    rig.sim.setRecordedSamples(modelSamples(rig.sim, 600));  // 100 blocks
    MagnetoCalibrationDialog dlg(rig.session(), nullptr, PREV_MASK);
    QString during;
    QTimer closer;
    // Polls the log every millisecond and closes as soon as the first block is announced, so the
    // close lands in the middle of the download.
    QObject::connect(&closer, &QTimer::timeout, &dlg, [&] {
        if (!logLines(dlg).contains(QStringLiteral("Reading block 0"))) return;
        // Stopped before the click, so that a later tick cannot click Close a second time.
        closer.stop();
        during = enabledButtons(dlg);
        click(dlg, "push_close");
    });
    const int result = execWith(dlg, [&] {
        click(dlg, "pushButton");
        closer.start(1);
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(during, QStringLiteral("push_close"));
    QVERIFY(rig.settle());
    const std::size_t blocks = blockRequests(rig.sim).size();
    // Fewer than the full 100 requests shows that the close cut the download short rather than
    // waiting for its end.
    QVERIFY2(blocks >= 1 && blocks < 100, qPrintable(QString::number(blocks)));
    // The load's own restore, with RAW_BIT, must not appear: the close writes the only mask after
    // the 0.
    QCOMPARE(masksWritten(rig.sim), (Masks{0, PREV_MASK}));
    QCOMPARE(rig.sim.current().outputs, PREV_MASK);
    const QStringList lines = logLines(dlg);
    QCOMPARE(lines.mid(0, 2), (QStringList{"Reading 12800 bytes ...", "Reading block 0"}));
    QVERIFY(!lines.join('\n').contains(QStringLiteral("Data load successful")));
    // The last frame received is the one for the outputs, so no block request trails behind the
    // restore.
    QCOMPARE(rig.sim.received().back().frame[5], std::uint8_t(imu::ID_OUTPUTS));
}

// An unplugged adapter: the driver has closed the line, so every step fails at
// once and says so in the log, the buttons come back, and closing still works.
void TestCalibrationLoad::serialError_isLoggedAndNotFatal() {
    Rig rig;
    QVERIFY(rig.open());
    MagnetoCalibrationDialog dlg(rig.session(), nullptr, PREV_MASK);
    dlg.show();
    // This first load, made while the line still works, provides the result without which Apply
    // would be disabled below.
    rig.sim.setRecordedSamples(modelSamples(rig.sim, 120));
    click(dlg, "pushButton");
    QVERIFY(rig.settle());
    const int before = logLines(dlg).size();
    rig.sim.unplug();
    // The driver notices the loss only after a while. Clicking earlier would test a device still
    // taken for connected.
    QTRY_VERIFY(!rig.device()->isConnected());
    rig.sim.clearReceived();

    click(dlg, "push_apply_calib");
    QVERIFY(rig.settle());
    QStringList lines = logLines(dlg).mid(before);
    QCOMPARE(lines, QStringList{"Failed to apply calibration to device."});

    click(dlg, "pushButton");
    QVERIFY(rig.settle());
    // Counted from the same mark as before, so entry 0 is still the failed apply and entry 1 is
    // the new message.
    lines = logLines(dlg).mid(before);
    QVERIFY2(lines.size() == 2, qPrintable(lines.join(" | ")));
    QCOMPARE(lines[1], QStringLiteral("The device was disconnected."));
    QCOMPARE(dlg.findChild<QLabel*>(QStringLiteral("label_device_work"))->text(),
             QStringLiteral("The device was disconnected."));
    QCOMPARE(enabledButtons(dlg),
             QStringLiteral("push_start_calib push_stop_calib pushButton push_apply_calib push_close"));

    // Close acts at once; the restore it asks for fails on the dead port, inside the session.
    click(dlg, "push_close");
    // Checked before settle, so the dialog must be hidden without waiting for the restore to
    // finish or fail.
    QVERIFY(!dlg.isVisible());
    QVERIFY(rig.settle());
    QVERIFY(rig.sim.received().empty());
}

void TestCalibrationLoad::load_sizeBeyondDevice_endsWithMessageAndRestoresOutputs_data() {
    QTest::addColumn<quint32>("reported");
    QTest::newRow("all ones") << quint32(0xFFFFFFFFu);
    // 128 bytes over the limit, the smallest excess in whole blocks: 1048576 + 128 = 1048704.
    QTest::newRow("one block past the bound") << quint32(RecordingDownload::MAX_RECORDING_BYTES + 128);
}

void TestCalibrationLoad::load_sizeBeyondDevice_endsWithMessageAndRestoresOutputs() {
    QFETCH(quint32, reported);
    Rig rig;
    QVERIFY(rig.open());
    // The device does hold samples, so an empty result below comes from refusing the size and not
    // from a lack of data.
    rig.sim.setRecordedSamples(modelSamples(rig.sim, 48));
    rig.sim.setReportedDataSize(reported);
    MagnetoCalibrationDialog dlg(rig.session(), nullptr, PREV_MASK);
    dlg.show();
    click(dlg, "pushButton");
    QVERIFY(rig.settle());
    QVERIFY(blockRequests(rig.sim).empty());
    // The limit is written out here but taken from MAX_RECORDING_BYTES in the data rows, so the
    // two have to be kept in step. value(1) gives an empty string if the line is missing, which
    // fails the comparison instead of reading out of range.
    QCOMPARE(logLines(dlg).value(1), QStringLiteral("The device reports more recorded data than it can hold "
                                                    "(at most 1048576 bytes); nothing was loaded."));
    QVERIFY(dlg.collectedSamples().empty());
    QCOMPARE(masksWritten(rig.sim), (Masks{0, PREV_MASK | RAW_BIT}));
    QCOMPARE(rig.sim.current().outputs, PREV_MASK | RAW_BIT);
}

QTEST_MAIN(TestCalibrationLoad)
#include "test_calibration_load.moc"
