#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the event loop on SIGINT, SIGTERM and SIGHUP, so that a desktop run (Ctrl+C, kill, a
// closed terminal) takes the application down in order and saves its settings. The handler only writes to a
// pipe; the quit runs on the main thread.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

private slots:
    void onSignal();
    void requestQuit();

private:
    QSocketNotifier* m_notifier = nullptr;
};
