#pragma once

#include "core/thread/HandOver.h"

#include <QByteArray>
#include <QFuture>
#include <QFutureWatcher>
#include <QMetaMethod>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QThread>

namespace veyUtils {
namespace future {

namespace detail {
void warnUnableToInvoke(const QByteArray& method);
}

// Hands the first result of a future to a slot of the receiver, on the receiver's
// thread, then deletes itself. The receiver is held weakly: once it is gone the
// result is dropped, and the forwarder goes with it. A future that finishes or is
// cancelled without a result also ends the forwarder.
template <typename T> class FutureForward : public QFutureWatcher<T>
{
public:
    FutureForward(QObject* receiver, const QMetaMethod& method, const QByteArray& signature)
        : m_receiver(receiver), m_method(method), m_signature(signature)
    {
        // Connected here, called on the receiver's thread.
        QObject::connect(this, &QFutureWatcherBase::resultsReadyAt, this,
                         vey::handedOver([this](int begin, int) { onResultsReady(begin); }));
        QObject::connect(this, &QFutureWatcherBase::finished, this, &QObject::deleteLater);
        QObject::connect(this, &QFutureWatcherBase::canceled, this, &QObject::deleteLater);
        // The forwarder goes with its receiver: a receiver whose thread has stopped (a
        // worker's owner quits the worker's thread, then drops the worker) would never run
        // the forwarder's deferred delete, and the forwarder would keep the future's result
        // past the end of the program. Directly, as the receiver's thread is the forwarder's,
        // or stopped.
        if (receiver) {
            QObject::connect(receiver, &QObject::destroyed, this, vey::handedOver([this] {
                                 vey::handOverTaken(this);
                                 if (!m_delivering)
                                     delete this;
                             }),
                             Qt::DirectConnection);
        }
    }
    ~FutureForward() override { vey::handOverTaken(this); }

private:
    void onResultsReady(int begin)
    {
        // Made on the asking thread, read here on the receiver's after Qt's queue.
        vey::handOverTaken(this);
        if (m_done || begin != 0)
            return;
        m_done = true;
        if (m_method.isValid()) {
            if (!m_receiver) {
                this->deleteLater();
                return;
            }
            T result = this->future().resultAt(0);
            // The slot's argument is named by its registered type so that a queued call
            // (receiver moved to another thread) can copy it.
            const QGenericArgument argument(QMetaType::typeName(qMetaTypeId<T>()), &result);
            // A slot that drops its receiver leaves this forwarder to the delete below.
            m_delivering = true;
            const bool invoked = m_method.invoke(m_receiver.data(), Qt::AutoConnection, argument);
            m_delivering = false;
            if (invoked) {
                this->deleteLater();
                return;
            }
        }
        detail::warnUnableToInvoke(m_method.isValid() ? m_method.methodSignature() : m_signature);
        this->deleteLater();
    }

    QPointer<QObject> m_receiver;
    QMetaMethod m_method;
    QByteArray m_signature;
    bool m_done = false;
    bool m_delivering = false;
};

// The signature is given in normalised form, e.g. "onReadXMLFromFileFinished(QByteArray)".
// The forwarder is moved to the receiver's thread, so the slot runs there whichever
// thread asks for the forward.
template <typename T>
FutureForward<T>* forward(QObject* receiver, const char* signature, const QFuture<T>& future)
{
    QMetaMethod method;
    if (receiver) {
        const QMetaObject* meta = receiver->metaObject();
        method = meta->method(meta->indexOfMethod(signature));
    }
    auto* forwarder = new FutureForward<T>(receiver, method, QByteArray(signature));
    if (receiver && receiver->thread() != forwarder->thread())
        forwarder->moveToThread(receiver->thread());
    vey::handOverGiven(forwarder);
    forwarder->setFuture(future);
    return forwarder;
}

} // namespace future
} // namespace veyUtils
