/*
 * Drives the player's screen from a test by sending JSON commands over a local socket. Once
 * connectTo has succeeded, each operation builds one object with a cmd field, and request writes
 * it as a line and blocks until a line comes back. Connection failures take the same shape as
 * answers, so callers unpack both alike: the touch and key operations reduce them to an error
 * text, while the lookups let missing fields fall back to defaults.
 */
#include "e2e/tests/ProbeClient.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

using namespace std::chrono;

namespace {

QJsonObject failure(const QString& error)
{
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

// A touch from the player's side can take long when it opens a view; nothing takes longer.
constexpr int AnswerMilliseconds = 20000;

} // namespace

// Tries at least once, even with a zero deadline, since the time is checked after a failed
// attempt. An attempt may itself wait a second, so the call can end somewhat later than the
// deadline.
bool ProbeClient::connectTo(const QString& socketPath, milliseconds deadline)
{
    QElapsedTimer timer;
    timer.start();
    while (true) {
        m_socket.connectToServer(socketPath);
        if (m_socket.waitForConnected(1000))
            return true;
        // Puts the socket back to unconnected, so that the next round can start a new attempt.
        m_socket.abort();
        if (timer.elapsed() >= deadline.count())
            return false;
        // The player makes the socket early in its start; until then there is nothing to reach.
        QThread::msleep(100);
    }
}

QJsonObject ProbeClient::request(const QJsonObject& request)
{
    if (!connected())
        return failure(QStringLiteral("the probe is not connected"));
    // Compact JSON holds no raw line break (one inside a string is escaped), so the newline marks
    // the end of the request.
    m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    if (!m_socket.waitForBytesWritten(AnswerMilliseconds))
        return failure(QStringLiteral("the probe does not take the request: %1").arg(m_socket.errorString()));
    // One clock covers the whole answer, so pieces that trickle in do not renew the limit: when
    // the first comes after 15 s, 5 s are left for the rest.
    QElapsedTimer timer;
    timer.start();
    // The buffer is checked before waiting, because waitForReadyRead waits for new data and would
    // not report a line that has already arrived.
    while (!m_socket.canReadLine()) {
        const int left = AnswerMilliseconds - int(timer.elapsed());
        if (left <= 0 || !m_socket.waitForReadyRead(left))
            return failure(QStringLiteral("the probe does not answer: %1").arg(m_socket.errorString()));
    }
    const QJsonDocument answer = QJsonDocument::fromJson(m_socket.readLine());
    return answer.isObject() ? answer.object()
                             : failure(QStringLiteral("the probe's answer is no JSON object"));
}

// Turns an answer into the text the operations return, where empty means done. An answer without
// ok counts as failed, and a failure without a text becomes "failed", so it cannot pass for
// success.
QString ProbeClient::errorOf(const QJsonObject& answer)
{
    if (answer.value(QStringLiteral("ok")).toBool())
        return {};
    const QString error = answer.value(QStringLiteral("error")).toString();
    return error.isEmpty() ? QStringLiteral("failed") : error;
}

// A failed request has none of these fields, so it gives an item that is not found, not visible
// and has an empty rect, the same as for an unknown name. Callers can poll it without handling
// errors.
ScreenItem ProbeClient::find(const QString& name, const QStringList& properties)
{
    const QJsonObject answer = request({{QStringLiteral("cmd"), QStringLiteral("find")},
                                        {QStringLiteral("name"), name},
                                        {QStringLiteral("props"), QJsonArray::fromStringList(properties)}});
    ScreenItem item;
    item.found = answer.value(QStringLiteral("found")).toBool();
    item.visible = answer.value(QStringLiteral("visible")).toBool();
    item.enabled = answer.value(QStringLiteral("enabled")).toBool();
    item.rect = QRectF(
        answer.value(QStringLiteral("x")).toDouble(), answer.value(QStringLiteral("y")).toDouble(),
        answer.value(QStringLiteral("width")).toDouble(), answer.value(QStringLiteral("height")).toDouble());
    item.properties = answer.value(QStringLiteral("props")).toObject();
    return item;
}

QStringList ProbeClient::names(const QString& prefix)
{
    const QJsonObject answer =
        request({{QStringLiteral("cmd"), QStringLiteral("list")}, {QStringLiteral("prefix"), prefix}});
    QStringList out;
    for (const QJsonValue& entry : answer.value(QStringLiteral("names")).toArray()) {
        // Entries not marked visible are dropped, so a name missing here may still belong to an
        // item that find reports.
        if (entry.toObject().value(QStringLiteral("visible")).toBool())
            out << entry.toObject().value(QStringLiteral("name")).toString();
    }
    return out;
}

QString ProbeClient::tap(const QString& name)
{
    return errorOf(request({{QStringLiteral("cmd"), QStringLiteral("tap")}, {QStringLiteral("name"), name}}));
}

QString ProbeClient::press(const QString& name, QPointF at)
{
    return errorOf(request({{QStringLiteral("cmd"), QStringLiteral("press")},
                            {QStringLiteral("name"), name},
                            {QStringLiteral("at"), QJsonArray{at.x(), at.y()}}}));
}

// Takes a point of the scene, unlike press, which takes a fraction of the item's size.
QString ProbeClient::moveTo(QPointF scenePoint)
{
    return errorOf(request({{QStringLiteral("cmd"), QStringLiteral("move")},
                            {QStringLiteral("x"), scenePoint.x()},
                            {QStringLiteral("y"), scenePoint.y()}}));
}

QString ProbeClient::release()
{
    return errorOf(request({{QStringLiteral("cmd"), QStringLiteral("release")}}));
}

QString ProbeClient::type(const QString& text)
{
    return errorOf(
        request({{QStringLiteral("cmd"), QStringLiteral("type")}, {QStringLiteral("text"), text}}));
}

QString ProbeClient::key(const QString& name)
{
    return errorOf(request({{QStringLiteral("cmd"), QStringLiteral("key")}, {QStringLiteral("key"), name}}));
}

QJsonValue ProbeClient::evaluate(const QString& expression, QString* error)
{
    const QJsonObject answer =
        request({{QStringLiteral("cmd"), QStringLiteral("eval")}, {QStringLiteral("expr"), expression}});
    // Written on success too, where it becomes empty, so an old text in the caller's string does
    // not linger.
    if (error)
        *error = errorOf(answer);
    return answer.value(QStringLiteral("value"));
}

bool ProbeClient::grab(const QString& path)
{
    return errorOf(request({{QStringLiteral("cmd"), QStringLiteral("grab")}, {QStringLiteral("path"), path}}))
        .isEmpty();
}

ProbeClient::Frames ProbeClient::frames()
{
    const QJsonObject answer = request({{QStringLiteral("cmd"), QStringLiteral("frames")}});
    // The defaults of Frames are -1, so a failed request reads as "cannot tell" and not as zero
    // frames.
    if (!errorOf(answer).isEmpty())
        return {};
    return {qint64(answer.value(QStringLiteral("swapped")).toDouble(-1)),
            qint64(answer.value(QStringLiteral("synchronised")).toDouble(-1))};
}

// Hands back the whole answer, so the caller has to look at ok and error itself.
QJsonObject ProbeClient::controls(const QString& root)
{
    return request({{QStringLiteral("cmd"), QStringLiteral("controls")}, {QStringLiteral("root"), root}});
}
