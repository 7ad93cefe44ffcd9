#pragma once

// QSignalSpy records every emission directly, on the emitting thread, while the test reads its
// records on its own: a signal of a network or worker thread then fills the list under the test's
// reads. This spy records on the thread it lives on: an emission on another thread is queued to
// it and taken while the test waits (qm25test::waitUntil and QSignalSpy::wait deliver posted
// events), one on its own thread is recorded at once as before.

#include <QCoreApplication>
#include <QEvent>
#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>
#include <QSignalSpy>

namespace qm25test {

class SignalSpy : public QSignalSpy
{
public:
    template <typename Func>
    SignalSpy(const typename QtPrivate::FunctionPointer<Func>::Object* sender, Func signal)
        : QSignalSpy(sender, signal)
    {
        recordOnOwnThread(sender, QMetaMethod::fromSignal(signal));
    }
    SignalSpy(const QObject* sender, const char* signal) : QSignalSpy(sender, signal)
    {
        if (sender && signal && isValid()) {
            const QMetaObject* meta = sender->metaObject();
            recordOnOwnThread(
                sender, meta->method(meta->indexOfSignal(QMetaObject::normalizedSignature(signal + 1))));
        }
    }

    // Records at once what other threads sent and this one has not taken yet (after a wait for
    // their end, say).
    void takeQueued() { QCoreApplication::sendPostedEvents(this, QEvent::MetaCall); }

private:
    // QSignalSpy's recording slot is the first method after QObject's own.
    void recordOnOwnThread(const QObject* sender, const QMetaMethod& signal)
    {
        if (!sender || !signal.isValid() || !isValid())
            return;
        const int record = QObject::staticMetaObject.methodCount();
        if (QMetaObject::disconnect(sender, signal.methodIndex(), this, record))
            QMetaObject::connect(sender, signal.methodIndex(), this, record, Qt::AutoConnection);
    }
};

} // namespace qm25test
