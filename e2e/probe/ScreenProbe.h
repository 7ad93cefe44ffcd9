#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <atomic>

class QLocalServer;
class QLocalSocket;
class QQuickItem;
class QQuickWindow;
class QTouchDevice;

// Answers the end-to-end test from inside the player: one JSON object per line in, one per
// line out, over a local socket of the test's run folder. It finds QML items by object name,
// touches them with real touch events (the player drops mouse events), types keys into the
// focused item and evaluates expressions in the skin's root context, as a controller script
// would read and write state properties. It never runs unless the test loads it.
class ScreenProbe : public QObject
{
    Q_OBJECT

public:
    explicit ScreenProbe(const QString& socketPath, QObject* parent = nullptr);
    ~ScreenProbe() override;

private:
    void onConnection();
    void onReadable(QLocalSocket* socket);
    QJsonObject handle(const QJsonObject& request);

    QJsonObject find(const QJsonObject& request);
    QJsonObject list(const QJsonObject& request);
    QJsonObject touch(const QJsonObject& request);
    QJsonObject type(const QJsonObject& request);
    QJsonObject evaluate(const QJsonObject& request);
    QJsonObject grab(const QJsonObject& request);
    // The frames the screen has swapped since the first "frames" request, and the animation
    // steps and synchronisations it went through.
    QJsonObject frames();
    QJsonObject controls(const QJsonObject& request);

    // The window that shows the skin (the splash screen is another one), or null.
    QQuickWindow* screen() const;
    // The shown item of that name, else the first hidden one, else null.
    QQuickItem* item(const QString& objectName) const;
    // Where a request touches: "x"/"y" in the scene, or "name" with "at" ([0..1, 0..1] of the
    // item, its centre by default); false with an error text when nothing fits.
    bool targetPoint(const QJsonObject& request, QPointF* scenePoint, QString* error) const;
    bool sendTouch(int state, const QPointF& scenePoint, QString* error);

    QLocalServer* m_server = nullptr;
    QTouchDevice* m_touchDevice = nullptr;
    // The finger that is down between a "press" and its "release".
    bool m_fingerDown = false;
    QPointF m_fingerAt;
    // Counted on the render thread, read on the GUI thread.
    std::atomic<qint64> m_framesSwapped{0};
    // The GUI thread's animation steps and the scene's synchronisations: a frame asked for
    // costs these even when nothing in it changed and nothing is swapped.
    std::atomic<qint64> m_animated{0};
    std::atomic<qint64> m_synchronised{0};
    QPointer<QQuickWindow> m_countedScreen;
};
