// Loaded into a program by the start-up benchmark only:
// QT_PLUGIN_PATH=<this folder's parent> QT_QPA_GENERIC_PLUGINS=qm25firstframe.
// At the first frame swapped by a window that is not a splash screen it writes one line,
// "first frame", on the standard error stream and asks the program to quit in order.
#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QPointer>
#include <QQuickWindow>
#include <QSet>

#include <atomic>
#include <unistd.h>

namespace {

class FirstFrameWatch : public QObject
{
public:
    FirstFrameWatch() { QCoreApplication::instance()->installEventFilter(this); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Every window is shown before it draws; watching from its show on misses no frame.
        if (event->type() == QEvent::Show || event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QQuickWindow*>(object);
            if (window && window->type() != Qt::SplashScreen && !m_watched.contains(window)) {
                m_watched.insert(window);
                // Direct: the swap may happen on the render thread, and the line goes out at once.
                connect(window, &QQuickWindow::frameSwapped, this, &FirstFrameWatch::onFrameSwapped,
                        Qt::DirectConnection);
            }
        }
        return false;
    }

private:
    void onFrameSwapped()
    {
        if (m_reported.exchange(true))
            return;
        static const char line[] = "first frame\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, sizeof line - 1);
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    }

    QSet<QObject*> m_watched;
    std::atomic<bool> m_reported{false};
};

} // namespace

class FirstFramePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "qm25firstframe.json")

public:
    QObject* create(const QString& key, const QString&) override
    {
        if (key.compare(QLatin1String("qm25firstframe"), Qt::CaseInsensitive) != 0)
            return nullptr;
        return new FirstFrameWatch;
    }
};

#include "FirstFramePlugin.moc"
