/*
 * Lets a test drive and inspect the running Qt Quick screen over a local socket. A client writes
 * one JSON object per line; onReadable() parses it, handle() picks the command by its cmd field,
 * and one line of JSON with an ok field goes back. Items are found by objectName in the window
 * that screen() picks, touches and keys are injected as window system events, and controls() walks
 * the item tree to report geometry, clipping and scrolling. The finger state and frame counters
 * live in the probe, so connections share them, and a press must come before a move or release.
 */
#include "e2e/probe/ScreenProbe.h"

#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTouchDevice>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <cmath>

namespace {

QJsonObject failure(const QString& error)
{
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

QJsonObject success(QJsonObject fields = {})
{
    fields.insert(QStringLiteral("ok"), true);
    return fields;
}

// A script value is unwrapped first and run through again, so an object held in it is caught
// below. An object becomes text such as QQuickText(title); a null pointer falls through to the
// general conversion.
QJsonValue toJson(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QJSValue>())
        return toJson(value.value<QJSValue>().toVariant());
    if (value.canConvert<QObject*>()) {
        if (QObject* object = value.value<QObject*>())
            return QStringLiteral("%1(%2)").arg(QLatin1String(object->metaObject()->className()),
                                                object->objectName());
    }
    if (value.userType() == QMetaType::QUrl)
        return value.toUrl().toString();
    return QJsonValue::fromVariant(value);
}

// Goes depth first over the visual children and gathers every match rather than the first, since a
// name may repeat and item() prefers a shown one.
void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>* out)
{
    if (item->objectName() == name)
        out->append(item);
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        collect(child, name, out);
}

// isVisible() already includes the ancestors; opacity and whether the item lies on the screen are
// not looked at.
bool shown(const QQuickItem* item)
{
    return item->isVisible() && item->width() > 0 && item->height() > 0;
}

// Qt 5 items accept touch events by default and pass on what they do not handle, so that flag
// says nothing; what takes a touch is what takes a press (mouse areas, flickables, buttons) and
// the touch areas.
bool takesTouches(const QQuickItem* item)
{
    // The two touch areas are tested by class name because their classes are not in Qt's public
    // headers; they need no accepted mouse button.
    return item->isEnabled() &&
           (item->acceptedMouseButtons() != Qt::NoButton || item->inherits("QQuickMultiPointTouchArea") ||
            item->inherits("QQuickPinchArea"));
}

// The item a touch at the point goes to first: the last painted one that takes touches, as
// the window delivers them (children over parents, higher z over lower, clipping kept).
QQuickItem* topmostAt(QQuickItem* item, const QPointF& scenePoint)
{
    if (!item->isVisible() || item->opacity() <= 0.0)
        return nullptr;
    const bool inside = item->contains(item->mapFromScene(scenePoint));
    // A point outside the item rules out its children only if the item clips, as children may
    // reach past their parent's box.
    if (item->clip() && !inside)
        return nullptr;
    QList<QQuickItem*> children = item->childItems();
    // Stable, so siblings of equal z keep their order and the backward walk meets the later one,
    // painted on top, first.
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    for (auto child = children.crbegin(); child != children.crend(); ++child) {
        if (QQuickItem* hit = topmostAt(*child, scenePoint))
            return hit;
    }
    return inside && takesTouches(item) ? item : nullptr;
}

// Goes up to the nearest name, so that an unnamed item can be recognised: QQuickMouseArea in
// "play".
QString describe(const QQuickItem* item)
{
    QString text = QLatin1String(item->metaObject()->className());
    for (const QQuickItem* named = item; named; named = named->parentItem()) {
        if (!named->objectName().isEmpty())
            return text + QStringLiteral(" in \"%1\"").arg(named->objectName());
    }
    return text;
}

// Both cases of a letter give the same key code; the case travels in the event's text.
int keyFor(QChar c)
{
    const QChar upper = c.toUpper();
    if (upper >= QLatin1Char('A') && upper <= QLatin1Char('Z'))
        return Qt::Key_A + (upper.unicode() - 'A');
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return Qt::Key_0 + (c.unicode() - '0');
    // Qt's key codes of the other Latin-1 characters are their code points.
    return c.unicode() < 256 ? int(c.unicode()) : Qt::Key_unknown;
}

} // namespace

ScreenProbe::ScreenProbe(const QString& socketPath, QObject* parent) : QObject(parent)
{
    m_touchDevice = new QTouchDevice;
    m_touchDevice->setName(QStringLiteral("qm25probe"));
    m_touchDevice->setType(QTouchDevice::TouchScreen);
    m_touchDevice->setCapabilities(QTouchDevice::Position | QTouchDevice::Area |
                                   QTouchDevice::NormalizedPosition);
    QWindowSystemInterface::registerTouchDevice(m_touchDevice);

    m_server = new QLocalServer(this);
    // Only the user who runs the test may drive the player.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // On Unix a socket file left by a run that crashed would make listen() fail. If it fails
    // anyway, the program goes on with a warning and cannot be reached.
    QLocalServer::removeServer(socketPath);
    if (!m_server->listen(socketPath))
        qWarning("qm25probe: cannot listen on %s: %s", qPrintable(socketPath),
                 qPrintable(m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, &ScreenProbe::onConnection);
}

ScreenProbe::~ScreenProbe()
{
    QWindowSystemInterface::unregisterTouchDevice(m_touchDevice);
}

// One signal can stand for several waiting clients, so the queue is emptied. A socket belongs to
// the server and would otherwise live as long as it does, hence the deletion on disconnect.
void ScreenProbe::onConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void ScreenProbe::onReadable(QLocalSocket* socket)
{
    // An incomplete line stays in the socket until its newline arrives, and several requests in
    // one read are answered in order. Compact JSON has no line breaks, so an answer is one line.
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine();
        QJsonParseError error{};
        const QJsonDocument request = QJsonDocument::fromJson(line, &error);
        const QJsonObject answer =
            request.isObject() ? handle(request.object())
                               : failure(QStringLiteral("not a JSON object: %1").arg(error.errorString()));
        socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
        socket->flush();
    }
}

// The four finger commands go to one method since they share the finger state. A missing cmd reads
// as an empty string and ends as an unknown command.
QJsonObject ScreenProbe::handle(const QJsonObject& request)
{
    const QString command = request.value(QStringLiteral("cmd")).toString();
    if (command == QLatin1String("find"))
        return find(request);
    if (command == QLatin1String("list"))
        return list(request);
    if (command == QLatin1String("tap") || command == QLatin1String("press") ||
        command == QLatin1String("move") || command == QLatin1String("release"))
        return touch(request);
    if (command == QLatin1String("type") || command == QLatin1String("key"))
        return type(request);
    if (command == QLatin1String("eval"))
        return evaluate(request);
    if (command == QLatin1String("grab"))
        return grab(request);
    if (command == QLatin1String("frames"))
        return frames();
    if (command == QLatin1String("controls"))
        return controls(request);
    return failure(QStringLiteral("unknown command \"%1\"").arg(command));
}

// The window with the script root wins, visible or not; failing that, the first visible Qt Quick
// window is used, and null is returned when there is none. The result is not cached, so a replaced
// window is not held on to.
QQuickWindow* ScreenProbe::screen() const
{
    QQuickWindow* fallback = nullptr;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (!quick || !quick->contentItem())
            continue;
        // The skin's window hands the skin the script root; the splash screen does not.
        if (auto* view = qobject_cast<QQuickView*>(quick);
            view && view->rootContext() &&
            view->rootContext()->contextProperty(QStringLiteral("Tessel")).isValid())
            return quick;
        if (!fallback && quick->isVisible())
            fallback = quick;
    }
    return fallback;
}

QQuickItem* ScreenProbe::item(const QString& objectName) const
{
    QQuickWindow* window = screen();
    if (!window || objectName.isEmpty())
        return nullptr;
    QList<QQuickItem*> matches;
    collect(window->contentItem(), objectName, &matches);
    // A shown match beats an earlier hidden one. With none shown the first hidden match is
    // returned, so a caller that needs a visible item must check shown() itself, as targetPoint()
    // does.
    for (QQuickItem* match : qAsConst(matches)) {
        if (shown(match))
            return match;
    }
    return matches.isEmpty() ? nullptr : matches.first();
}

QJsonObject ScreenProbe::find(const QJsonObject& request)
{
    const QString name = request.value(QStringLiteral("name")).toString();
    QQuickItem* found = item(name);
    // Not an error: a test can ask again until the item appears. A missing window gives the same
    // answer.
    if (!found)
        return success({{QStringLiteral("found"), false}});
    // The position is in scene coordinates, width and height in the item's own, so a scaled item
    // covers a different area on the screen.
    const QPointF topLeft = found->mapToScene(QPointF(0, 0));
    QJsonObject properties;
    const QJsonArray wanted = request.value(QStringLiteral("props")).toArray();
    for (const QJsonValue& property : wanted) {
        const QString key = property.toString();
        properties.insert(key, toJson(found->property(key.toUtf8().constData())));
    }
    return success({{QStringLiteral("found"), true},
                    {QStringLiteral("visible"), shown(found)},
                    {QStringLiteral("enabled"), found->isEnabled()},
                    {QStringLiteral("x"), topLeft.x()},
                    {QStringLiteral("y"), topLeft.y()},
                    {QStringLiteral("width"), found->width()},
                    {QStringLiteral("height"), found->height()},
                    {QStringLiteral("props"), properties}});
}

QJsonObject ScreenProbe::list(const QJsonObject& request)
{
    QQuickWindow* window = screen();
    if (!window)
        return failure(QStringLiteral("no window shows the skin"));
    const QString prefix = request.value(QStringLiteral("prefix")).toString();
    QJsonArray names;
    // A queue, so names come out level by level from the top. An empty prefix matches any named
    // item, and hidden ones are listed with visible false.
    QList<QQuickItem*> pending{window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        if (!next->objectName().isEmpty() && next->objectName().startsWith(prefix))
            names.append(QJsonObject{{QStringLiteral("name"), next->objectName()},
                                     {QStringLiteral("visible"), shown(next)}});
        pending.append(next->childItems());
    }
    return success({{QStringLiteral("names"), names}});
}

// Plain coordinates are taken as they are, without a look at what lies there; a named target has
// to be shown and reachable. On failure *scenePoint may already have been written, so the caller
// must not use it.
bool ScreenProbe::targetPoint(const QJsonObject& request, QPointF* scenePoint, QString* error) const
{
    const QString name = request.value(QStringLiteral("name")).toString();
    if (name.isEmpty()) {
        if (!request.contains(QStringLiteral("x")) || !request.contains(QStringLiteral("y"))) {
            *error = QStringLiteral("a touch needs \"name\" or \"x\" and \"y\"");
            return false;
        }
        *scenePoint = QPointF(request.value(QStringLiteral("x")).toDouble(),
                              request.value(QStringLiteral("y")).toDouble());
        return true;
    }
    QQuickItem* target = item(name);
    if (!target) {
        *error = QStringLiteral("no item \"%1\"").arg(name);
        return false;
    }
    if (!shown(target)) {
        *error = QStringLiteral("\"%1\" is not shown").arg(name);
        return false;
    }
    const QJsonArray at = request.value(QStringLiteral("at")).toArray();
    // Fractions of the item's size: [0.25, 0.5] on a 200 by 40 item is its point (50, 20). An
    // array without exactly two entries means the centre.
    const QPointF relative = at.size() == 2 ? QPointF(at[0].toDouble(), at[1].toDouble()) : QPointF(0.5, 0.5);
    *scenePoint =
        target->mapToScene(QPointF(relative.x() * target->width(), relative.y() * target->height()));
    // A touch that another item would take instead tells the test so, instead of touching it.
    QQuickItem* hit = topmostAt(target->window()->contentItem(), *scenePoint);
    if (!hit) {
        *error = QStringLiteral("nothing takes touches on \"%1\"").arg(name);
        return false;
    }
    // A hit inside the target, or on an item around it such as the list that holds a row, counts
    // as reaching it; an item on another branch covers it.
    if (hit != target && !target->isAncestorOf(hit) && !hit->isAncestorOf(target)) {
        *error = QStringLiteral("\"%1\" is covered by %2").arg(name, describe(hit));
        return false;
    }
    return true;
}

// The point id stays 1 through press, move and release, so Qt sees one finger. Delivery is
// synchronous: the event has been handled before the method returns, so a following request sees
// its direct effect.
bool ScreenProbe::sendTouch(int state, const QPointF& scenePoint, QString* error)
{
    QQuickWindow* window = screen();
    if (!window) {
        *error = QStringLiteral("no window shows the skin");
        return false;
    }
    const QPointF global = QPointF(window->mapToGlobal(QPoint(0, 0))) + scenePoint;
    const QRect screenArea = window->screen() ? window->screen()->geometry() : QRect(0, 0, 1, 1);
    QWindowSystemInterface::TouchPoint point;
    point.id = 1;
    point.state = Qt::TouchPointState(state);
    point.pressure = state == Qt::TouchPointReleased ? 0.0 : 1.0;
    point.area = QRectF(0, 0, 4, 4);
    point.area.moveCenter(global);
    // Position as a fraction of the screen: x 480 on a screen 1920 wide that starts at 0 gives
    // 0.25. qMax keeps an empty geometry from dividing by zero.
    point.normalPosition = QPointF((global.x() - screenArea.x()) / qMax(1, screenArea.width()),
                                   (global.y() - screenArea.y()) / qMax(1, screenArea.height()));
    QWindowSystemInterface::handleTouchEvent<QWindowSystemInterface::SynchronousDelivery>(
        window, m_touchDevice, {point});
    m_fingerAt = scenePoint;
    return true;
}

// Keeps the finger's steps in order: a press or tap is refused while a finger is down, a move or
// release while none is. A tap is a press and a release at one point within one request.
QJsonObject ScreenProbe::touch(const QJsonObject& request)
{
    const QString command = request.value(QStringLiteral("cmd")).toString();
    QString error;
    if (command == QLatin1String("release")) {
        if (!m_fingerDown)
            return failure(QStringLiteral("no finger is down"));
        QPointF at = m_fingerAt;
        if (request.contains(QStringLiteral("x")) || request.contains(QStringLiteral("name"))) {
            // targetPoint() may have overwritten the point before it failed, so the last position
            // is put back. A target that is gone or covered thus does not stop the finger from
            // lifting.
            if (!targetPoint(request, &at, &error))
                at = m_fingerAt;
        }
        // Cleared before sending, so that a missing window cannot leave the finger down for good.
        m_fingerDown = false;
        if (!sendTouch(Qt::TouchPointReleased, at, &error))
            return failure(error);
        return success();
    }
    if (command == QLatin1String("move")) {
        if (!m_fingerDown)
            return failure(QStringLiteral("no finger is down"));
        // A finger slides anywhere: only the point is taken, covered or not.
        QPointF at;
        if (request.contains(QStringLiteral("name"))) {
            QQuickItem* target = item(request.value(QStringLiteral("name")).toString());
            if (!target)
                return failure(
                    QStringLiteral("no item \"%1\"").arg(request.value(QStringLiteral("name")).toString()));
            // A move aims at the item's centre and does not read an "at" field; in the other
            // branch a missing x or y counts as 0.
            at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        } else {
            at = QPointF(request.value(QStringLiteral("x")).toDouble(),
                         request.value(QStringLiteral("y")).toDouble());
        }
        if (!sendTouch(Qt::TouchPointMoved, at, &error))
            return failure(error);
        return success();
    }
    if (m_fingerDown)
        return failure(QStringLiteral("a finger is already down"));
    QPointF at;
    if (!targetPoint(request, &at, &error))
        return failure(error);
    if (!sendTouch(Qt::TouchPointPressed, at, &error))
        return failure(error);
    m_fingerDown = true;
    if (command == QLatin1String("tap")) {
        m_fingerDown = false;
        if (!sendTouch(Qt::TouchPointReleased, at, &error))
            return failure(error);
    }
    return success({{QStringLiteral("x"), at.x()}, {QStringLiteral("y"), at.y()}});
}

QJsonObject ScreenProbe::type(const QJsonObject& request)
{
    QQuickWindow* window = screen();
    if (!window)
        return failure(QStringLiteral("no window shows the skin"));
    // Taken before the first key, since a key may move the focus. Without a focus item the command
    // fails, so a test learns that its text had no receiver.
    QQuickItem* focus = window->activeFocusItem();
    if (!focus)
        return failure(QStringLiteral("no item has the keyboard focus"));
    auto send = [window](int key, const QString& text) {
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            window, QEvent::KeyPress, key, Qt::NoModifier, text);
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            window, QEvent::KeyRelease, key, Qt::NoModifier, text);
    };
    if (request.value(QStringLiteral("cmd")).toString() == QLatin1String("key")) {
        static const QHash<QString, int> keys{{QStringLiteral("Backspace"), Qt::Key_Backspace},
                                              {QStringLiteral("Delete"), Qt::Key_Delete},
                                              {QStringLiteral("End"), Qt::Key_End},
                                              {QStringLiteral("Home"), Qt::Key_Home},
                                              {QStringLiteral("Return"), Qt::Key_Return},
                                              {QStringLiteral("Escape"), Qt::Key_Escape}};
        const QString name = request.value(QStringLiteral("key")).toString();
        if (!keys.contains(name))
            return failure(QStringLiteral("unknown key \"%1\"").arg(name));
        // Return carries a carriage return as its text; the other keys act by their code and carry
        // none.
        send(keys.value(name), name == QLatin1String("Return") ? QStringLiteral("\r") : QString());
    } else {
        const QString text = request.value(QStringLiteral("text")).toString();
        // Goes by UTF-16 unit, so a character beyond the basic plane is sent as two halves with an
        // unknown key code.
        for (QChar c : text)
            send(keyFor(c), QString(c));
    }
    return success({{QStringLiteral("focus"), describe(focus)}});
}

QJsonObject ScreenProbe::evaluate(const QJsonObject& request)
{
    auto* view = qobject_cast<QQuickView*>(screen());
    if (!view || !view->rootContext())
        return failure(QStringLiteral("no window shows the skin"));
    // With the root object as scope its properties can be named directly. The expression runs in
    // the live screen, so an assignment or a call takes effect.
    QQmlExpression expression(view->rootContext(), view->rootObject(),
                              request.value(QStringLiteral("expr")).toString());
    const QVariant value = expression.evaluate();
    if (expression.hasError())
        return failure(expression.error().toString());
    return success({{QStringLiteral("value"), toJson(value)}});
}

QJsonObject ScreenProbe::grab(const QJsonObject& request)
{
    QQuickWindow* window = screen();
    if (!window)
        return failure(QStringLiteral("no window shows the skin"));
    const QString path = request.value(QStringLiteral("path")).toString();
    // save() takes the image format from the file name's ending and returns false for an unknown
    // one or an unwritable path. A relative path counts from this program's working directory, not
    // the client's.
    if (!window->grabWindow().save(path))
        return failure(QStringLiteral("cannot save the screen to %1").arg(path));
    return success();
}

QJsonObject ScreenProbe::frames()
{
    QQuickWindow* window = screen();
    if (!window)
        return failure(QStringLiteral("no screen"));
    // Counting starts with the first request for a window, so a test reads the totals twice and
    // compares them; a different window starts again from zero.
    if (window != m_countedScreen) {
        if (m_countedScreen)
            disconnect(m_countedScreen, &QQuickWindow::frameSwapped, this, nullptr);
        m_countedScreen = window;
        m_framesSwapped = 0;
        m_animated = 0;
        m_synchronised = 0;
        // Direct: a threaded render loop swaps on its own thread, and a queued count would lag.
        connect(
            window, &QQuickWindow::frameSwapped, this, [this] { ++m_framesSwapped; }, Qt::DirectConnection);
        connect(
            window, &QQuickWindow::afterAnimating, this, [this] { ++m_animated; }, Qt::DirectConnection);
        connect(
            window, &QQuickWindow::beforeSynchronizing, this, [this] { ++m_synchronised; },
            Qt::DirectConnection);
    }
    // load() because with a threaded render loop counts are raised on the render thread while this
    // runs. JSON numbers are doubles, hence the conversion.
    return success({{QStringLiteral("swapped"), double(m_framesSwapped.load())},
                    {QStringLiteral("animated"), double(m_animated.load())},
                    {QStringLiteral("synchronised"), double(m_synchronised.load())}});
}

namespace {

// A control is what a finger works: an item with a clicked(), tapped(), chosen(), toggled() or
// moved() signal of its own, or a named row of a list (the rows are tapped and swiped).
bool hasControlSignal(const QQuickItem* item)
{
    const QMetaObject* meta = item->metaObject();
    // Signatures are matched whole, inherited signals included: a bare MouseArea does not count,
    // because its clicked signal carries an event argument.
    for (const char* signal : {"clicked()", "tapped()", "chosen()", "toggled()", "moved()"}) {
        if (meta->indexOfSignal(signal) >= 0)
            return true;
    }
    return false;
}

bool isListRow(const QQuickItem* item)
{
    // A row is a direct child of the flickable's content item; what lies deeper inside a row is
    // not one, nor is an item placed on the flickable outside its content.
    const QQuickItem* content = item->parentItem();
    const QQuickItem* list = content ? content->parentItem() : nullptr;
    return list && list->inherits("QQuickFlickable") &&
           list->property("contentItem").value<QQuickItem*>() == content;
}

bool isControl(const QQuickItem* item)
{
    return hasControlSignal(item) || isListRow(item);
}

// The list that scrolls a control: what of the screen it shows (its viewport), and the clips
// of the items between it and the control, which no scrolling undoes.
struct ScrollingList
{
    QQuickItem* flickable = nullptr;
    QRectF viewport;
    // Starts practically unbounded at a list and shrinks with the clipping items met on the way
    // down.
    QRectF innerClip;
};

// How far the list's content can move along one axis, as offsets of its content position.
struct ScrollRange
{
    double low = 0.0;
    double high = 0.0;
};

ScrollRange scrollRange(const QQuickItem* flickable, bool horizontal)
{
    const auto number = [flickable](const char* name) { return flickable->property(name).toDouble(); };
    const double position = horizontal ? number("contentX") : number("contentY");
    const double size = horizontal ? flickable->width() : flickable->height();
    const double content = horizontal ? number("contentWidth") : number("contentHeight");
    // Flickable's directions: AutoFlickDirection 0, HorizontalFlick 1, VerticalFlick 2, both 3.
    const int direction = flickable->property("flickableDirection").toInt();
    // In automatic mode an axis flicks when content and size differ by more than half a pixel.
    // Otherwise the bit decides: with 2, vertical flicking, the horizontal test 2 & 1 is 0.
    const bool flicks =
        direction == 0 ? std::abs(content - size) > 0.5 : (direction & (horizontal ? 1 : 2)) != 0;
    // A fixed axis has its present position as the whole range, so the control must already fit
    // there.
    if (!flicks)
        return {position, position};
    const double origin = horizontal ? number("originX") : number("originY");
    const double low = origin - (horizontal ? number("leftMargin") : number("topMargin"));
    // Content 1000 high in a list of 400, from origin 0 without margins, ranges from 0 to 600.
    // Content of 300 would give -100, which max() lifts to low: no movement.
    const double high = std::max(
        low, origin + content + (horizontal ? number("rightMargin") : number("bottomMargin")) - size);
    return {low, high};
}

// Whether the list can move the control, as it lies now, to where its viewport shows it whole.
bool scrollsWhole(const ScrollingList& list, const QRectF& rect)
{
    // Looks for a content position that brings both edges into view. With range 0..600, position
    // 0, view 0..400 and a control at 500..560, low is 159.5 and high 500.5, so it fits. A control
    // larger than the view by more than the slack gives low above high and cannot be shown whole;
    // the half pixels absorb rounding.
    const auto fits = [](ScrollRange range, double position, double start, double end, double viewStart,
                         double viewEnd) {
        // Moving the content position by d moves the control by -d on the screen.
        const double low = std::max(range.low, position + end - viewEnd - 0.5);
        const double high = std::min(range.high, position + start - viewStart + 0.5);
        return low <= high;
    };
    const double x = list.flickable->property("contentX").toDouble();
    const double y = list.flickable->property("contentY").toDouble();
    return fits(scrollRange(list.flickable, true), x, rect.left(), rect.right(), list.viewport.left(),
                list.viewport.right()) &&
           fits(scrollRange(list.flickable, false), y, rect.top(), rect.bottom(), list.viewport.top(),
                list.viewport.bottom());
}

// Where a text item draws its text, in the scene: its content box placed by its alignment, cut
// by the item's own box when it clips.
QRectF drawnText(const QQuickItem* text)
{
    // The effective alignment takes mirrored layouts into account. Content may be wider than the
    // item: 120 units right-aligned in 100 start at x = -20, which lets cutLabel() notice text
    // running over the left edge.
    const double contentWidth = text->property("contentWidth").toDouble();
    const double contentHeight = text->property("contentHeight").toDouble();
    const int horizontal = text->property("effectiveHorizontalAlignment").toInt();
    const int vertical = text->property("verticalAlignment").toInt();
    double x = 0.0;
    if (horizontal & Qt::AlignRight)
        x = text->width() - contentWidth;
    else if (horizontal & Qt::AlignHCenter)
        x = (text->width() - contentWidth) / 2.0;
    double y = 0.0;
    if (vertical & Qt::AlignBottom)
        y = text->height() - contentHeight;
    else if (vertical & Qt::AlignVCenter)
        y = (text->height() - contentHeight) / 2.0;
    QRectF drawn(x, y, contentWidth, contentHeight);
    if (text->clip())
        drawn = drawn.intersected(QRectF(0, 0, text->width(), text->height()));
    return text->mapRectToScene(drawn);
}

bool isNamedControl(const QQuickItem* item);

// The first label of the control that does not read whole: one its text item cuts short (an
// elided or clipped text, or lines left out) or one drawn past the control's edges. Labels of the
// named controls inside it are theirs.
QString cutLabel(const QQuickItem* item, const QRectF& controlRect)
{
    const QList<QQuickItem*> children = item->childItems();
    for (const QQuickItem* child : children) {
        if (!child->isVisible() || child->opacity() <= 0.0 || isNamedControl(child))
            continue;
        if (child->inherits("QQuickText") && !child->property("text").toString().isEmpty()) {
            const QString text = child->property("text").toString();
            const QRectF drawn = drawnText(child);
            const double contentWidth = child->property("contentWidth").toDouble();
            const double contentHeight = child->property("contentHeight").toDouble();
            const bool clipped = child->clip() && (contentWidth > child->width() + 0.5 ||
                                                   contentHeight > child->height() + 0.5);
            // truncated is what the text item itself reports for elided text or lines left out;
            // the last test catches a label that is whole but sticks out of the control.
            if (child->property("truncated").toBool() || clipped ||
                !controlRect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn))
                return text;
        }
        // Goes down with the same rectangle: a nested label is measured against the control, not
        // against the item between them.
        const QString inner = cutLabel(child, controlRect);
        if (!inner.isEmpty())
            return inner;
    }
    return {};
}

QJsonObject jsonRect(const QRectF& rect)
{
    return {{QStringLiteral("x"), rect.x()},
            {QStringLiteral("y"), rect.y()},
            {QStringLiteral("width"), rect.width()},
            {QStringLiteral("height"), rect.height()}};
}

// An unnamed list gets its address added, so two of one class stay apart in the answer; such a
// name holds only while the list exists.
QString listName(const QQuickItem* flickable)
{
    return flickable->objectName().isEmpty()
               ? describe(flickable) + QStringLiteral("@%1").arg(quintptr(flickable), 0, 16)
               : flickable->objectName();
}

bool isNamedControl(const QQuickItem* item)
{
    return !item->objectName().isEmpty() && shown(item) && isControl(item);
}

// visibleArea and list are copies, so what one branch narrows does not reach its siblings. The
// order inside matters: the item is reported against the clips and the list above it, and then its
// own clip and list are added for its children.
void collectControls(QQuickItem* item, QRectF visibleArea, ScrollingList list, const QString& namedControl,
                     QJsonArray* out)
{
    if (!item->isVisible() || item->opacity() <= 0.0)
        return;
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    QString owner = namedControl;
    if (isNamedControl(item)) {
        // No overlap gives an empty rectangle and so sizes of 0; a row 60 high with 20 beyond the
        // viewport has seenHeight 40.
        const QRectF seen = rect.intersected(visibleArea);
        QJsonObject control{{QStringLiteral("name"), item->objectName()},
                            {QStringLiteral("x"), rect.x()},
                            {QStringLiteral("y"), rect.y()},
                            {QStringLiteral("width"), rect.width()},
                            {QStringLiteral("height"), rect.height()},
                            {QStringLiteral("seenWidth"), seen.width()},
                            {QStringLiteral("seenHeight"), seen.height()},
                            {QStringLiteral("inside"), namedControl}};
        // A row's texts are the track's own (a long title ends in an ellipsis); a button's
        // label is what it does.
        const QString label = hasControlSignal(item) ? cutLabel(item, rect) : QString();
        if (!label.isEmpty())
            control.insert(QStringLiteral("cutLabel"), label);
        if (list.flickable) {
            const QRectF inList = rect.intersected(list.innerClip);
            control.insert(QStringLiteral("list"), listName(list.flickable));
            control.insert(QStringLiteral("viewport"), jsonRect(list.viewport));
            control.insert(QStringLiteral("seen"), jsonRect(seen));
            // Looks at the clips between list and control; lying outside the viewport is not a cut
            // here, as scrolling may mend that.
            control.insert(QStringLiteral("cutInList"),
                           inList.width() + 0.5 < rect.width() || inList.height() + 0.5 < rect.height());
            control.insert(QStringLiteral("scrollsWhole"), scrollsWhole(list, rect));
        }
        out->append(control);
        owner = item->objectName();
    }
    if (item->inherits("QQuickFlickable")) {
        // The innermost list is the one that scrolls what lies in it.
        list.flickable = item;
        // A list that does not clip lets its rows show beyond its box, so the area left by the
        // outer clips is the viewport.
        list.viewport = item->clip() ? visibleArea.intersected(rect) : visibleArea;
        // Clips met above this list are already in its viewport, so the inner clip starts afresh.
        list.innerClip = QRectF(-1e9, -1e9, 2e9, 2e9);
    } else if (item->clip() && list.flickable) {
        list.innerClip = list.innerClip.intersected(rect);
    }
    if (item->clip())
        visibleArea = visibleArea.intersected(rect);
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        collectControls(child, visibleArea, list, owner, out);
}

} // namespace

// Every shown control under a named item (the whole screen without one), with where it is,
// how much of it its clipping ancestors let be seen, the named control it lies inside and, for a
// control in a list that scrolls, the list's viewport, whether a clip inside the list cuts it and
// whether the list can scroll it whole into view: the session's geometry walk.
QJsonObject ScreenProbe::controls(const QJsonObject& request)
{
    QQuickWindow* window = screen();
    if (!window)
        return failure(QStringLiteral("no window shows the skin"));
    const QString rootName = request.value(QStringLiteral("root")).toString();
    // A named root may be hidden; the answer is then an empty array, not a failure. The walk
    // begins at the root with the full window as visible area, so clips, lists and controls above
    // it do not enter the figures.
    QQuickItem* root = rootName.isEmpty() ? window->contentItem() : item(rootName);
    if (!root)
        return failure(QStringLiteral("no item \"%1\"").arg(rootName));
    QJsonArray found;
    collectControls(root, QRectF(0, 0, window->width(), window->height()), ScrollingList(), QString(),
                    &found);
    return success({{QStringLiteral("controls"), found},
                    {QStringLiteral("windowWidth"), window->width()},
                    {QStringLiteral("windowHeight"), window->height()}});
}
