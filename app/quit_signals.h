#pragma once
// SIGINT, SIGTERM and SIGHUP (the terminal closed) as a Qt signal: the C handler
// only writes to a pipe, and a socket notifier on the GUI thread reads it and
// emits quitRequested from the event loop, so the program can end the way
// closing its window does (every frame taken written to its files, the settings
// saved). A second signal while that is under way ends the program at once, as
// the default action would. SIGQUIT keeps its default: the way to end at once.
//
// Also ignores SIGXFSZ, so a write past the file size limit fails with EFBIG and
// is reported, instead of the signal ending the program mid-line.
//
// One instance per program, made on the GUI thread after the application object.

#include <QObject>

class QSocketNotifier;

class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;  // restores the default actions

signals:
    void quitRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* notifier = nullptr;
};
