// Settings' Save Profile and Load Profile against the simulated device: what the
// file holds, the list of changes asked about, Cancel, OK with read back and the
// offer to save to flash, and files that are refused before the device hears a thing.

#include <QDialogButtonBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <memory>

#include "dialog_test_support.h"
#include "profile/profile.h"
#include "settings_helpers.h"

namespace {

// Succeeds only if the whole text was accepted. The file is closed when f goes out of scope, so
// callers can have it read right away.
bool writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// The rows of the changes dialog, "setting|device|profile".
QStringList tableRows(QTableWidget* t) {
    QStringList rows;
    // Each cell in the first three columns needs an item, since item() gives a null pointer for a
    // cell without one.
    for (int r = 0; r < t->rowCount(); ++r)
        rows << t->item(r, 0)->text() + '|' + t->item(r, 1)->text() + '|' + t->item(r, 2)->text();
    return rows;
}

// Every text the changes dialog shows: title, lead line, headers, rows, note, Apply.
QStringList changesDialogTexts(QWidget* w) {
    auto* t = w->findChild<QTableWidget*>("table_profile_changes");
    // The order matters to the language test, which picks texts by position: 0 is the title, 1 the
    // lead line, 2 to 4 the headers, and the rows start at 5. The note and the Apply label come
    // last.
    QStringList texts{w->windowTitle(), w->findChild<QLabel*>("label_profile_changes")->text()};
    for (int c = 0; c < t->columnCount(); ++c) texts << t->horizontalHeaderItem(c)->text();
    texts << tableRows(t) << w->findChild<QLabel*>("label_profile_note")->text()
          << w->findChild<QPushButton*>("push_apply_profile")->text();
    return texts;
}

// Answers each modal window once, as the test says, and records what it saw.
class Answerer : public QObject {
public:
    bool applyChanges = true;
    bool saveToFlash = true;
    std::function<void(QWidget*)> whileAsking;  // run on the changes dialog before it is answered
    // Filled just before the dialog is answered and after whileAsking has run, so it holds the
    // rows as they stood at the moment of the click.
    QStringList changes;    // the changes dialog's rows
    QStringList titles;     // every window answered, in order
    // Runs parallel to titles for the changes dialog and for message boxes; the changes dialog
    // adds an empty string, so texts[1] belongs to titles[1].
    QStringList texts;
    // Works by timer because loadProfileFrom does not return while the changes dialog is being
    // asked: the modal loop keeps timers running, and the poll answers from inside it. An Answerer
    // therefore has to exist before the call.
    Answerer() {
        QObject::connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start(20);
    }

private:
    void poll() {
        QWidget* w = QApplication::activeModalWidget();
        // A window can stay the active modal one for several polls, so the property keeps it from
        // being recorded and clicked twice. One that is not visible yet is left for a later poll.
        if (!w || !w->isVisible() || w->property("answered").toBool()) return;
        // Marked before anything else happens, because whileAsking may process events, and the
        // timer can then enter poll() again while this window is still being handled.
        w->setProperty("answered", true);
        titles << w->windowTitle();
        if (auto* table = w->findChild<QTableWidget*>("table_profile_changes")) {
            if (whileAsking) whileAsking(w);
            changes = tableRows(table);
            texts << QString();
            // Apply has an object name to search for, while Cancel is a standard button and is
            // reached through its button box.
            QAbstractButton* answer = applyChanges
                                          ? w->findChild<QPushButton*>("push_apply_profile")
                                          : w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
            QTest::mouseClick(answer, Qt::LeftButton);
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(w);
        // Some other kind of modal window has its title recorded but is left open.
        if (!box) return;
        texts << box->text();
        for (QAbstractButton* b : box->buttons()) {
            const QString t = b->text();
            // Buttons are told apart by their English labels, so a message box has to appear while
            // no translation is installed. OK is accepted with and without its mnemonic, as the
            // style may add one.
            if ((saveToFlash && t == "Save to Device") || (!saveToFlash && t == "Not Now") || t == "OK" || t == "&OK") {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        // With no known button the box is closed anyway; otherwise its modal loop would go on and
        // the test would hang.
        box->reject();
    }
    QTimer timer;
};

// Chosen against the rig's device: the rate differs (200 against 100), the outputs differ (39 is
// 0x27, against 0x64) and the baud rate is the same, so a baud change must be neither listed nor
// written. The matrix scales each axis differently, which lets a test tell from a corrected value
// that it was applied.
const QByteArray kProfile = R"({"format": 1, "rate": 200, "outputs": 39, "baud": 115200, "zero_threshold": 0.04,
    "magnetometer": {"bias": [10, 20, 30], "matrix": [[1, 0, 0], [0, 2, 0], [0, 0, 0.5]]}})";

// The settings dialog on show over a device at 115200 baud and 100 Hz, with
// kProfile written to p.json beside it.
struct ProfileRig {
    // Declared first, so it is destroyed last: members go in reverse order, and the dialog works
    // on this link's session until its own end.
    SimLink link{simConfig(115200, 100, 0x64)};
    QTemporaryDir dir;
    std::unique_ptr<SettingsDialog> dialog;  // ends before the link's session

    // Returns a bool instead of using QVERIFY, which returns without a value and so fits only void
    // functions. The steps depend on each other: the dialog needs an open link, and its first read
    // is settled before it is shown.
    bool ready() {
        if (!link.open()) return false;
        dialog = std::make_unique<SettingsDialog>(link.session(), nullptr);
        if (!link.settle()) return false;
        dialog->show();
        return QTest::qWaitForWindowExposed(dialog.get()) && writeText(dir.filePath("p.json"), kProfile);
    }
};

}  // namespace

// Most tests here start from a ProfileRig, let an Answerer click through the modal windows and
// then compare the simulator's command counts and settings with what the profile asked for.
// Loading runs in two parts: loadProfileFrom checks the file and asks about the changes, then
// returns whether they were accepted, and the writes, the read back and the offer of flash follow
// from the event loop. Tests that get past the question therefore wait for a second window or a
// command count before they check results.
class TestSettingsProfile : public QObject {
    Q_OBJECT
private slots:
    void loadProfile_listsChanges_cancelWritesNothing() {
        ProfileRig rig;
        QVERIFY(rig.ready());
        SimLink& link = rig.link;
        SettingsDialog& dlg = *rig.dialog;
        const QTemporaryDir& dir = rig.dir;
        Answerer answer;
        answer.applyChanges = false;
        // Turning the changes down makes the call return false, the same result as for a file that
        // is refused.
        QVERIFY(!dlg.loadProfileFrom(dir.filePath("p.json")));
        QCOMPARE(answer.titles, QStringList{"Load Profile"});
        // Only differences are listed, so the equal baud rate has no row. The threshold and the
        // correction have no device value to compare with and show "not reported" instead.
        QCOMPARE(answer.changes, QStringList({"Data rate (Hz)|100|200", "Outputs|0x0064|0x0027",
                                              "Zero threshold|not reported|0.04",
                                              "Magnetometer correction|not reported|bias 10, 20, 30"}));
        QVERIFY(link.settle());
        // settle() comes first, so a write that was queued in spite of the cancel would have been
        // counted by now.
        QCOMPARE(link.sim.countCommands(imu::ID_WRITE), 0);
        QVERIFY(dlg.isVisible());
    }

    void loadProfile_languageChangeWhileAsking_relabelsTheChanges() {
        ProfileRig rig;
        QVERIFY(rig.ready());
        QTranslator turkish;
        // Loaded before the dialog is asked for, so a missing catalog fails here with its own
        // message and not as a text mismatch later.
        QVERIFY2(turkish.load(QStringLiteral(IMU_LANGUAGES_DIR "/translate_tr.qm")),
                 "the built Turkish catalog is missing");
        Answerer answer;
        answer.applyChanges = false;
        QStringList english, translated, back;
        // Runs inside the changes dialog's modal loop, so the labels are read from the live window
        // before, during and after the translation.
        answer.whileAsking = [&](QWidget* w) {
            english = changesDialogTexts(w);
            QCoreApplication::installTranslator(&turkish);
            QCoreApplication::processEvents();  // the change event is posted to each window
            translated = changesDialogTexts(w);
            QCoreApplication::removeTranslator(&turkish);
            // Removing the translator posts change events as well; without this the third reading
            // could still see Turkish texts.
            QCoreApplication::processEvents();
            back = changesDialogTexts(w);
        };
        QVERIFY(!rig.dialog->loadProfileFrom(rig.dir.filePath("p.json")));
        QCOMPARE(answer.titles, QStringList{"Load Profile"});
        QCOMPARE(translated.mid(0, 1), QStringList{"Profil Yükle"});
        QCOMPARE(translated.mid(2, 3), QStringList({"Ayar", "Cihaz", "Profil"}));
        // Four rows fill positions 5 to 8. Setting names and words are translated, while the
        // numbers stay as they were.
        QCOMPARE(translated.mid(5, 4), QStringList({"Veri hızı (Hz)|100|200", "Çıkışlar|0x0064|0x0027",
                                                    "Sıfır eşiği|bildirilmiyor|0.04",
                                                    "Manyetometre düzeltmesi|bildirilmiyor|ofset 10, 20, 30"}));
        QCOMPARE(translated.last(), QStringLiteral("Uygula"));
        QCOMPARE(translated.size(), english.size());
        // Each text must differ from its English form, so a single label left out of the
        // relabelling fails and is named in the message.
        for (int i = 0; i < english.size(); ++i)
            QVERIFY2(translated[i] != english[i], qPrintable(english[i]));
        QVERIFY2(translated[1].contains("p.json"), qPrintable(translated[1]));
        // Going back must restore the same texts, which fails if relabelling builds on the shown
        // text instead of starting afresh.
        QCOMPARE(back, english);
        QCOMPARE(rig.link.sim.countCommands(imu::ID_WRITE), 0);
    }

    void loadProfile_ok_writesReadsBackAndOffersFlash_data() {
        QTest::addColumn<bool>("saveToFlash");
        QTest::newRow("then saved") << true;
        QTest::newRow("not saved") << false;
    }
    void loadProfile_ok_writesReadsBackAndOffersFlash() {
        QFETCH(bool, saveToFlash);
        ProfileRig rig;
        QVERIFY(rig.ready());
        SimLink& link = rig.link;
        SettingsDialog& dlg = *rig.dialog;
        const QTemporaryDir& dir = rig.dir;
        // The dialog's own first read is already in this count, so a later rise shows that a
        // further read was made.
        const int readsBefore = link.sim.countCommands(imu::ID_READ);
        Answerer answer;
        answer.saveToFlash = saveToFlash;
        // True means that the changes were accepted, not that they were written: the writes are
        // still to come, and the second window marks their end.
        QVERIFY(dlg.loadProfileFrom(dir.filePath("p.json")));
        SavedLog saved(&dlg);
        QTRY_VERIFY_WITH_TIMEOUT(answer.titles.size() >= 2, 30000);
        QVERIFY(link.settle());
        QCOMPARE(answer.titles.mid(0, 2), QStringList({"Load Profile", "Profile Applied"}));
        // Compared by its beginning, since the message may go on after the list of what was
        // written.
        QVERIFY2(answer.texts[1].startsWith("Wrote the data rate, the outputs, the zero threshold and the "
                                            "magnetometer correction."),
                 qPrintable(answer.texts[1]));
        const imusim::DeviceSettings now = link.sim.current();
        QCOMPARE(uint(now.dataRate), 200u);
        QCOMPARE(uint(now.outputs), 39u);
        QCOMPARE(now.zeroThreshold, 0.04f);
        // Worked through with the profile: (11, 22, 33) minus the bias (10, 20, 30) leaves (1, 2,
        // 3), and the second matrix row (0, 2, 0) turns that into 2 * 2 = 4. A lost bias would
        // give 44, a lost matrix 2.
        const std::array<float, 3> corrected = link.sim.calibratedFieldFor({{11.0, 22.0, 33.0}});
        QCOMPARE(corrected[1], 4.f);
        QCOMPARE(link.sim.countCommands(imu::ID_WRITE, imu::ID_BAUD_RATE), 0);
        QVERIFY(link.sim.countCommands(imu::ID_READ) > readsBefore);  // read back
        if (saveToFlash) {
            QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 30000);
            // Still two windows: saving to flash reports through the recorded text below and not
            // through another box.
            QCOMPARE(answer.titles.size(), 2);
            QCOMPARE(saved.texts, QStringList("Wrote the data rate, the outputs, the zero threshold and the "
                                              "magnetometer correction. The settings were saved to the device's flash."));
            QCOMPARE(uint(link.sim.flash().dataRate), 200u);
            QCOMPARE(link.sim.flash().zeroThreshold, 0.04f);
        } else {
            // Without consent the new values live in the working settings alone, so flash keeps
            // the old 100 Hz.
            QCOMPARE(link.sim.countCommands(imu::ID_SAVE_SETTINGS), 0);
            QCOMPARE(uint(link.sim.flash().dataRate), 100u);
            // The form shows what the device now has.
            QTRY_COMPARE(combo(&dlg, "comboBox_quaternion_rate")->currentText(), QString("200 Hz"));
            QCOMPARE(shownMask(&dlg), 39);
            QVERIFY(button(&dlg, "push_save")->isEnabled());
        }
    }

    // A write that was echoed correctly is not yet proof: the values read back are compared with
    // those written, and a difference is reported in place of the offer to save.
    void loadProfile_readBackDiffers_isShown() {
        ProfileRig rig;
        QVERIFY(rig.ready());
        SimLink& link = rig.link;
        SettingsDialog& dlg = *rig.dialog;
        const QTemporaryDir& dir = rig.dir;
        Answerer answer;
        // The rate write is echoed and taken, then the device falls back before the
        // read: the read is not asked for before the GUI thread has seen this step.
        QObject::connect(link.session(), &DeviceSession::stepStarted, &dlg, [&](quint64, DeviceTask task, int) {
            // The zero threshold step comes after the data rate step, so the 200 Hz write is
            // already done when the device is put back to 100 Hz here, and the read back then
            // finds 100.
            if (task == DeviceTask::ZeroThreshold) link.sim.setDataRate(100);
        });
        QVERIFY(dlg.loadProfileFrom(dir.filePath("p.json")));
        QTRY_VERIFY_WITH_TIMEOUT(answer.titles.size() >= 2, 30000);
        QCOMPARE(answer.titles[1], QString("Device Error"));
        QVERIFY2(answer.texts[1].contains("Data rate (Hz): the device reports 100, 200 was written"),
                 qPrintable(answer.texts[1]));
        QVERIFY(link.settle());
        // With a mismatch there is no offer of flash, so no save command may have been sent.
        QCOMPARE(link.sim.countCommands(imu::ID_SAVE_SETTINGS), 0);
        QVERIFY(dlg.isVisible());
    }

    void loadProfile_cancelDuringWrite_stopsThenReadsAgain() {
        ProfileRig rig;
        QVERIFY(rig.ready());
        SimLink& link = rig.link;
        SettingsDialog& dlg = *rig.dialog;
        const QTemporaryDir& dir = rig.dir;
        // The rate is the first value written, so a hang here leaves the outputs, the threshold
        // and the correction still waiting, and the cancel has to drop them.
        link.sim.setNoReply(imu::ID_DATA_RATE, true);  // the first write hangs in its retries
        Answerer answer;
        QVERIFY(dlg.loadProfileFrom(dir.filePath("p.json")));
        // Waits until the write has reached the device, so the cancel hits a step under way and
        // not a queue that has yet to start.
        QTRY_VERIFY_WITH_TIMEOUT(link.sim.countCommands(imu::ID_WRITE, imu::ID_DATA_RATE) > 0, 10000);
        // Taken before the cancel, so the read expected at the end cannot be mistaken for the
        // dialog's first one.
        const int reads = link.sim.countCommands(imu::ID_READ);
        QPushButton* cancel = button(&dlg, "push_device_work_cancel");
        QVERIFY(cancel && cancel->isVisible());
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(link.settle());
        QTRY_VERIFY(!button(&dlg, "push_device_work_cancel")->isVisible());
        QCOMPARE(link.sim.countCommands(imu::ID_WRITE, imu::ID_OUTPUTS), 0);
        QCOMPARE(link.sim.countCommands(imu::ID_WRITE, imu::ID_ZERO_THRESHOLD), 0);
        QCOMPARE(link.sim.countCommands(imu::ID_WRITE, imu::ID_MAG_CALIBRATION), 0);
        QCOMPARE(link.sim.countCommands(imu::ID_SAVE_SETTINGS), 0);
        QCOMPARE(answer.titles, QStringList{"Load Profile"});  // no report of success
        QVERIFY(dlg.isVisible());
        // The form is read again, so Save compares with what the device has now.
        QTRY_VERIFY_WITH_TIMEOUT(link.sim.countCommands(imu::ID_READ) > reads, 10000);
        // Save coming back on shows that the new read succeeded and was not merely sent.
        QTRY_VERIFY_WITH_TIMEOUT(button(&dlg, "push_save")->isEnabled(), 10000);
    }

    void loadProfile_badFile_namesKeyAndWritesNothing_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("says");
        // This text and the next are valid JSON and fail on one key, which the message has to
        // name; the last one breaks the syntax and is reported by line.
        QTest::newRow("missing key") << QByteArray(R"({"format": 1, "outputs": 4, "baud": 115200, "zero_threshold": 0})")
                                     << "\"rate\" is missing.";
        QTest::newRow("rate 5000") << QByteArray(R"({"format": 1, "rate": 5000, "outputs": 4, "baud": 115200, "zero_threshold": 0})")
                                   << "\"rate\" is out of range.";
        QTest::newRow("truncated") << QByteArray("{\n\"format\": 1,\n\"rate\"") << "line 3 is not valid JSON";
    }
    void loadProfile_badFile_namesKeyAndWritesNothing() {
        QFETCH(QByteArray, text);
        QFETCH(QString, says);
        SimLink link(simConfig(115200, 100, 0x64));
        QVERIFY(link.open());
        // No question is expected for a refused file, so the boxes are logged here and no Answerer
        // is needed.
        BoxLog boxes;
        SettingsDialog dlg(link.session(), nullptr);
        QVERIFY(link.settle());
        QTemporaryDir dir;
        QVERIFY(writeText(dir.filePath("p.json"), text));
        QVERIFY(!dlg.loadProfileFrom(dir.filePath("p.json")));
        QVERIFY(boxes.waitFor(1));
        QCOMPARE(boxes.seen[0].title, QString("Profile Error"));
        QVERIFY2(boxes.seen[0].text.contains(says), qPrintable(boxes.seen[0].text));
        QVERIFY(link.settle());
        // Counted after settle(), so that a command queued by the refused load would show up.
        QCOMPARE(link.sim.countCommands(imu::ID_WRITE), 0);
    }

    void saveProfile_holdsDeviceValuesAndAppliedCorrection() {
        imusim::SimConfig c = simConfig(115200, 200, 0x24);
        c.serialNumber = 0x1234;
        SimLink link(c);
        QVERIFY(link.open());
        // A correction applied earlier in this connection.
        link.session()->applyCalibration({{-1.f, -2.f, -3.f}}, {{1.f, 0.f, 0.f, 0.5f, 2.f, 0.f, 0.f, 0.f, 3.f}});
        SettingsDialog dlg(link.session(), nullptr);
        QVERIFY(link.settle());
        // Moves the form to another rate without saving. The file must still say 200, the device's
        // own value.
        combo(&dlg, "comboBox_quaternion_rate")->setCurrentIndex(0);  // unsaved form changes are not the device's
        QTemporaryDir dir;
        const QString path = dir.filePath("saved.json");
        QVERIFY(dlg.saveProfileTo(path));
        profile::Profile p;
        profile::ProfileError e;
        // Read back through the profile reader, so the saved file is also shown to be one that can
        // be loaded again.
        QVERIFY2(profile::readFile(path, p, e), qPrintable(e.describe(path)));
        QCOMPARE(p.dataRate, 200);
        QCOMPARE(p.outputs, 0x24);
        QCOMPARE(p.baudRate, 115200u);
        QCOMPARE(*p.serialNumber, 0x1234u);
        QVERIFY(p.correction.has_value());
        // The session was given (-1, -2, -3) and the file holds (1, 2, 3): the sign is turned on
        // the way into the profile.
        QVERIFY((p.correction->bias == std::array<float, 3>{{1.f, 2.f, 3.f}}));
        // The session takes its matrix column by column and the profile stores it row by row.
        // Copied without reordering, this place would hold 0 and the 0.5 would sit at index 3.
        QCOMPARE(p.correction->rows[1], 0.5f);  // row 0, column 1 = the second column's first element
        QVERIFY(!p.savedAt.isEmpty());
        // Saving a profile must not push the changed form value to the device.
        QCOMPARE(link.sim.countCommands(imu::ID_WRITE, imu::ID_DATA_RATE), 0);
    }
};

QTEST_MAIN(TestSettingsProfile)
#include "test_settings_profile.moc"
