// Recording from the window: the dialog, the state in the status bar, Stop, a
// refused path, and a recording asked for before the connection.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/record_dialog.h"
#include "tests/record/record_support.h"
#include "window_fixture.h"

using namespace mwtest;

namespace {

// Fills the record dialog and accepts it; any other modal widget (a message
// box) is recorded by its text and closed.
std::function<void(QWidget*)> fillRecordDialog(QString csv, QString raw, QStringList* messages,
                                               bool replace = false) {
    return [=](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            messages->append(box->text());
            if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                (replace ? yes : box->button(QMessageBox::No))->click();
            else
                box->accept();
            return;
        }
        auto* dialog = qobject_cast<RecordDialog*>(w);
        if (!dialog) {
            w->close();
            return;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_csv"))->setText(csv);
        dialog->findChild<QCheckBox*>(QStringLiteral("check_raw"))->setChecked(!raw.isEmpty());
        if (!raw.isEmpty()) dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_raw"))->setText(raw);
        // Clicked from the event loop: a question the dialog asks then is a new modal
        // widget for the driver, whose timer does not fire inside its own handler.
        QTimer::singleShot(0, dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                           &QAbstractButton::click);
    };
}

int csvLines(const QString& path) { return rectest::readCsv(path).rows.size(); }

}  // namespace

class RecordWindowTest : public QObject {
    Q_OBJECT
private slots:
    void recordToFile_showsStateAndStopEndsIt();
    void unwritablePath_showsMessageAndDoesNotRecord();
    void existingFile_isReplacedOnlyWhenConfirmed_data();
    void existingFile_isReplacedOnlyWhenConfirmed();
    void recordWhenConnected_startsOnceTheConnectionIsUp();
};

void RecordWindowTest::recordToFile_showsStateAndStopEndsIt() {
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("window.csv"));
    const QString raw = dir.filePath(QStringLiteral("window.imucap"));
    ConnectedWindow c(deviceAt(115200));
    QVERIFY(c.connected());
    QAction* stop = action(c.window, "actionStopRecording");
    QVERIFY(!stop->isEnabled());
    QVERIFY(!label(c.window, "label_recording")->isVisible());

    QStringList messages;
    {
        ModalDriver driver(fillRecordDialog(csv, raw, &messages));
        action(c.window, "actionRecordToFile")->trigger();
    }
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
    QVERIFY(stop->isEnabled());
    QVERIFY(!action(c.window, "actionRecordToFile")->isEnabled());
    QLabel* state = label(c.window, "label_recording");
    QVERIFY(waitFor([&] { return state->text().contains(QLatin1String("line")) && csvLines(csv) >= 100; }, 20000));
    QVERIFY(state->isVisible());
    QVERIFY2(state->text().startsWith(QLatin1String("Recording 00:00:")), qPrintable(state->text()));

    stop->trigger();
    QVERIFY(!stop->isEnabled());
    QVERIFY(!state->isVisible());
    const int lines = csvLines(csv);
    QTest::qWait(300);
    QCOMPARE(csvLines(csv), lines);  // nothing more after Stop
    QVERIFY(QFileInfo(raw).size() > 1000);
}

void RecordWindowTest::unwritablePath_showsMessageAndDoesNotRecord() {
    ConnectedWindow c(deviceAt(115200));
    QVERIFY(c.connected());
    QStringList messages;
    {
        ModalDriver driver(fillRecordDialog(QStringLiteral("/nonexistent/folder/x.csv"), QString(), &messages));
        action(c.window, "actionRecordToFile")->trigger();
    }
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(QLatin1String("/nonexistent/folder/x.csv")), qPrintable(messages.first()));
    QVERIFY(!action(c.window, "actionStopRecording")->isEnabled());
    QVERIFY(action(c.window, "actionRecordToFile")->isEnabled());
}

void RecordWindowTest::existingFile_isReplacedOnlyWhenConfirmed_data() {
    QTest::addColumn<bool>("replace");
    QTest::newRow("kept") << false;
    QTest::newRow("replaced") << true;
}

void RecordWindowTest::existingFile_isReplacedOnlyWhenConfirmed() {
    QFETCH(bool, replace);
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("earlier.csv"));
    {
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("an earlier recording\n");
    }
    ConnectedWindow c(deviceAt(115200));
    QVERIFY(c.connected());
    QStringList messages;
    {
        // Without the question answered Yes the dialog stays open: cancel it then.
        ModalDriver driver([&, first = true](QWidget* w) mutable {
            if (!first && qobject_cast<RecordDialog*>(w)) {
                static_cast<QDialog*>(w)->reject();
                return;
            }
            first = false;
            fillRecordDialog(csv, QString(), &messages, replace)(w);
        });
        action(c.window, "actionRecordToFile")->trigger();
    }
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(csv), qPrintable(messages.first()));
    QCOMPARE(action(c.window, "actionStopRecording")->isEnabled(), replace);
    if (replace)
        QVERIFY(waitFor([&] { return csvLines(csv) >= 10; }, 20000));
    else
        QCOMPARE(rectest::readCsv(csv).header, QByteArray("an earlier recording"));
}

void RecordWindowTest::recordWhenConnected_startsOnceTheConnectionIsUp() {
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("later.csv"));
    SimPort port(deviceAt(115200));
    QVERIFY(port.started());
    usePorts({port.name()}, port.directory());
    MainWindow window;
    window.show();
    window.recordWhenConnected(csv, QString());
    QTest::qWait(300);
    QVERIFY(!QFileInfo::exists(csv));
    scanAndConnect(window, port.name());
    QVERIFY(status(window).startsWith(QLatin1String("Connected to")));
    QVERIFY(action(window, "actionStopRecording")->isEnabled());
    QVERIFY(waitFor([&] { return csvLines(csv) >= 50; }, 20000));
}

QTEST_MAIN(RecordWindowTest)
#include "tst_record.moc"
