#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLocalSocket>
#include <QPointF>
#include <QRectF>
#include <QStringList>

#include <chrono>

// An item of the player's screen as the probe saw it.
struct ScreenItem
{
    bool found = false;
    bool visible = false;
    bool enabled = false;
    QRectF rect;
    QJsonObject properties;

    QString text() const { return properties.value(QStringLiteral("text")).toString(); }
};

// The test's end of the probe inside the player: one request, one answer. The touch
// operations answer an empty text when done, else why not.
class ProbeClient
{
public:
    bool connectTo(const QString& socketPath, std::chrono::milliseconds deadline);
    bool connected() const { return m_socket.state() == QLocalSocket::ConnectedState; }

    // A failure of the connection answers {"ok": false, "error": ...} too.
    QJsonObject request(const QJsonObject& request);

    ScreenItem find(const QString& name, const QStringList& properties = {QStringLiteral("text")});
    QStringList names(const QString& prefix);
    QString tap(const QString& name);
    // `at` is where on the item, from its top left (0, 0) to its bottom right (1, 1).
    QString press(const QString& name, QPointF at = {0.5, 0.5});
    QString moveTo(QPointF scenePoint);
    QString release();
    QString type(const QString& text);
    QString key(const QString& name);
    // The value of a QML expression in the skin's root context; null with the error set when
    // it fails.
    QJsonValue evaluate(const QString& expression, QString* error = nullptr);
    bool grab(const QString& path);
    // What the screen went through since the first call (which answers zeros): frames
    // swapped, and scene synchronisations (each frame asked for costs one, drawn or not); -1
    // when the probe cannot tell.
    struct Frames
    {
        qint64 swapped = -1;
        qint64 synchronised = -1;
    };
    Frames frames();
    // The shown controls under a named item (the whole screen for an empty name).
    QJsonObject controls(const QString& root);

private:
    static QString errorOf(const QJsonObject& answer);

    QLocalSocket m_socket;
};
