// The Record dialog's format choice: the format sets the data file's ending,
// and a name typed with .mcap (or .csv) sets the format.
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

#include "app/record_dialog.h"

class RecordDialogTest : public QObject {
    Q_OBJECT
private slots:
    void format_andNameEnding_followEachOther() {
        RecordDialog dialog;
        auto* format = dialog.findChild<QComboBox*>(QStringLiteral("comboBox_format"));
        auto* path = dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_csv"));
        QVERIFY(format && path);
        QVERIFY(dialog.csvPath().endsWith(QLatin1String("/imu-recording.csv")));
        QCOMPARE(format->currentIndex(), 0);

        format->setCurrentIndex(1);
        emit format->activated(1);
        QVERIFY2(dialog.csvPath().endsWith(QLatin1String("/imu-recording.mcap")), qPrintable(dialog.csvPath()));

        path->setText(QStringLiteral("/tmp/run.2.CSV"));
        QCOMPARE(format->currentIndex(), 0);
        path->setText(QStringLiteral("/tmp/run.mcap"));
        QCOMPARE(format->currentIndex(), 1);
        format->setCurrentIndex(0);
        emit format->activated(0);
        QCOMPARE(dialog.csvPath(), QStringLiteral("/tmp/run.csv"));

        path->setText(QStringLiteral("/tmp/data"));  // no ending: the format adds one
        format->setCurrentIndex(1);
        emit format->activated(1);
        QCOMPARE(dialog.csvPath(), QStringLiteral("/tmp/data.mcap"));
    }
};

QTEST_MAIN(RecordDialogTest)
#include "tst_record_dialog.moc"
