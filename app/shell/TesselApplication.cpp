/*
 * Filters events on their way through Qt. notify() sees each one first and either drops it or
 * delivers it inside a try block; a close event for the application object then arrives in
 * event(). There the property handed to setQuitProperty() decides whether the close becomes a quit
 * request or goes on to the base class.
 */
#include "app/shell/TesselApplication.h"

#include "core/statetree/Property.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/SerialThreadPool.h"

#include <QDebug>
#include <QMouseEvent>
#include <QThreadPool>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>

#include <exception>

// Only the exact value "1" switches this on; "true" or an unset variable leaves it off.
TesselApplication::TesselApplication(int& argc, char** argv)
    : QApplication(argc, argv), m_mouseActsAsFinger(qgetenv("QM25_MOUSE") == "1")
{
    if (m_mouseActsAsFinger)
        qInfo() << "QM25_MOUSE=1: mouse clicks act as touches";
}

TesselApplication::~TesselApplication()
{
    // clear() drops jobs still queued, so waitForDone() waits just for running ones, while the
    // application object still exists.
    QThreadPool::globalInstance()->clear();
    QThreadPool::globalInstance()->waitForDone();
    serialThreadPool()->clear();
    serialThreadPool()->waitForDone();
    m_quit = vey::WeakRef<Property>();
}

void TesselApplication::setQuitProperty(vey::WeakRef<Property>&& quit)
{
    m_quit = std::move(quit);
}

bool TesselApplication::notify(QObject* receiver, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // Clicks Qt synthesizes from touches carry another source and pass.
        if (!m_mouseActsAsFinger &&
            static_cast<QMouseEvent*>(event)->source() == Qt::MouseEventNotSynthesized) {
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        qWarning() << "std::exception in TesselApplication::notify" << e.what();
    } catch (const boost::exception& e) {
        qWarning() << "boost::exception in TesselApplication::notify"
                   << QString::fromStdString(boost::diagnostic_information(e));
    } catch (...) {
        qWarning() << "unknown exception in TesselApplication::notify";
    }
    // After a caught exception the event counts as handled.
    return true;
}

bool TesselApplication::event(QEvent* event)
{
    if (event->type() == QEvent::Close) {
        if (vey::refptr<Property> quit = m_quit.lock()) {
            vey::refptr<TwoStateTranslator> request = translatorCast<TwoStateTranslator>(quit);
            // A second close, with the state already on, falls through to Qt.
            if (request && !request->state()) {
                event->ignore();
                request->toggle(true);
                return true;
            }
        }
    }
    return QApplication::event(event);
}
