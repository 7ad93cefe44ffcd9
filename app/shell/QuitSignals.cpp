/*
 * Turns SIGINT, SIGTERM and SIGHUP into an orderly end of the event loop. A signal handler may
 * call very little, so handleSignal() only writes a record to a socket pair; a notifier on the
 * other end wakes the event loop, where onSignal() logs the sender and requestQuit() ends the run.
 * The pair is global because a handler has no object to work on, so only one QuitSignals may exist
 * at a time.
 */
#include "app/shell/QuitSignals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

// The signal and its sender, so that the log tells what ended a run nobody stopped by hand.
struct Received
{
    int signal;
    pid_t sender;
};

void handleSignal(int signal, siginfo_t* info, void*)
{
    const Received received{signal, info ? info->si_pid : 0};
    // The writing end does not block: if the socket were full, the record would be dropped instead
    // of hanging the interrupted thread.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &received, sizeof received);
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    // Without the pair no handler is installed, and the signals keep the action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::onSignal);
    // Handlers go in last, when the socket and its notifier are ready for the first signal.
    struct sigaction action = {};
    action.sa_sigaction = &handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    // SIGHUP: the terminal or window of a desktop run was closed.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    // Must come before the sockets are closed, or a late signal would write to a descriptor that
    // is closed or already reused.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::signal(signal, SIG_DFL);
    delete m_notifier;
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void QuitSignals::onSignal()
{
    Received received{0, 0};
    // Takes one record for each activation; the notifier fires again while more are waiting. The
    // quit below follows even if the read fails.
    if (::read(g_pipe[0], &received, sizeof received) == ssize_t(sizeof received)) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(received.sender));
        // The sender may have exited by now; its name is then left empty.
        const QString sender =
            comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed()) : QString();
        qInfo().noquote() << QStringLiteral("Quitting on signal %1 (%2) from process %3 %4")
                                 .arg(received.signal)
                                 .arg(QString::fromLocal8Bit(::strsignal(received.signal)))
                                 .arg(received.sender)
                                 .arg(sender);
    }
    requestQuit();
}

void QuitSignals::requestQuit()
{
    // A quit before the event loop runs (the start-up processes events) would be lost.
    if (thread()->loopLevel() == 0) {
        // Tries again every 20 ms until a loop is running. With this object as the context, the
        // timer does nothing once it is destroyed.
        QTimer::singleShot(20, this, &QuitSignals::requestQuit);
        return;
    }
    QCoreApplication::quit();
}
