// The Wi-Fi view over the connection manager the run command offers (a stand-in on the run's
// private system bus): the DJ opens it from the Utility tab, clicks a network with the
// desktop's pointer, types its password on the touch keyboard and sees it connected.
#include "e2e/tests/DjSession.h"

#include <QImage>

#include <set>

using namespace std::chrono;
using namespace session;

namespace {

// The list's row that shows the network, or "".
QString networkRow(ProbeClient& probe, const QString& name)
{
    for (const QString& row : probe.names(QStringLiteral("wifiNetwork"))) {
        if (row.endsWith(QLatin1String("Info")))
            continue;
        if (probe.find(row, {QStringLiteral("networkName")})
                .properties.value(QStringLiteral("networkName"))
                .toString() == name)
            return row;
    }
    return QString();
}

bool rowConnected(ProbeClient& probe, const QString& row)
{
    return probe.find(row, {QStringLiteral("connected")})
        .properties.value(QStringLiteral("connected"))
        .toBool();
}

QString detail(ProbeClient& probe, const QString& name)
{
    return probe.find(name, {QStringLiteral("detail")}).properties.value(QStringLiteral("detail")).toString();
}

TEST_F(DjSession, ANetworkClickedInTheWifiViewIsJoinedWithThePasswordTypedOnTheTouchKeyboard)
{
    const auto closed = atEnd([this] {
        if (shown(QStringLiteral("wifiLogin")))
            tap(QStringLiteral("cancelWifiLogin"));
        if (shown(QStringLiteral("wifiLoginFailed")))
            tap(QStringLiteral("closeWifiLoginFailed"));
        if (shown(QStringLiteral("wifiSelect")))
            tap(QStringLiteral("closeWifiSelect"));
        closePreferences();
    });
    ASSERT_TRUE(openPreferences(QStringLiteral("Utility")));
    ASSERT_TRUE(bringIntoPage(probe(), QStringLiteral("wifiEntryButton")));
    EXPECT_TRUE(waitUntil(
        [&] {
            return detail(probe(), QStringLiteral("wifiEntry")) == QLatin1String("2 network(s) in range");
        },
        seconds(10)))
        << "the Utility tab says \"" << str(detail(probe(), QStringLiteral("wifiEntry"))) << "\"";
    ASSERT_TRUE(tap(QStringLiteral("wifiEntryButton")));
    ASSERT_TRUE(waitShown(QStringLiteral("wifiSelect")));
    QString row;
    ASSERT_TRUE(waitUntil(
        [&] { return !(row = networkRow(probe(), QStringLiteral("Cafe Corner"))).isEmpty(); }, seconds(10)))
        << "the view says \"" << str(text(QStringLiteral("wifiEmptyState"))) << "\"";
    EXPECT_FALSE(rowConnected(probe(), row));

    // The daemon asks for the password: the dialog and the touch keyboard come up.
    DesktopPointer mouse;
    QString error;
    ASSERT_TRUE(mouse.open(&error)) << str(error);
    ASSERT_TRUE(click(mouse, row));
    ASSERT_TRUE(waitShown(QStringLiteral("wifiLogin"), seconds(10)));
    ASSERT_TRUE(waitShown(QStringLiteral("keyboard")));
    EXPECT_EQ(str(probe()
                      .find(QStringLiteral("wifiLogin"), {QStringLiteral("networkName")})
                      .properties.value(QStringLiteral("networkName"))
                      .toString()),
              "Cafe Corner");
    const auto tapOn = [this](const QString& name) { return tap(name); };
    ASSERT_TRUE(typeOnTouchKeyboard(tapOn, QStringLiteral("espresso42")));
    ASSERT_TRUE(tap(QStringLiteral("connectWifiLogin")));
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("wifiLogin")); }, seconds(5)));

    // Joined: the row says so (the daemon lists it first now).
    ASSERT_TRUE(waitUntil(
        [&] {
            row = networkRow(probe(), QStringLiteral("Cafe Corner"));
            return !row.isEmpty() && rowConnected(probe(), row);
        },
        seconds(15)))
        << "the network is not shown connected";
    EXPECT_FALSE(shown(QStringLiteral("wifiLoginFailed")));
    EXPECT_EQ(str(text(QStringLiteral("wifiEmptyState"))), "");

    // The screen as drawn: the row's name area carries its text, not a flat panel.
    const QString path = g_session->run.folder() + QStringLiteral("/wifi-connected.png");
    ASSERT_TRUE(probe().grab(path));
    const QImage shot = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    const QRect rowRect = probe().find(row).rect.toRect();
    ASSERT_TRUE(shot.rect().contains(rowRect)) << "the row lies off the screen";
    // The left part of the row holds the name; the connected mark and INFO sit on the right.
    const QRect nameArea(rowRect.left() + 20, rowRect.top() + 8, rowRect.width() / 3, rowRect.height() - 16);
    std::set<QRgb> colours;
    int inked = 0;
    const QRgb panel = shot.pixel(rowRect.left() + 4, rowRect.center().y());
    for (int y = nameArea.top(); y <= nameArea.bottom(); ++y)
        for (int x = nameArea.left(); x <= nameArea.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            colours.insert(pixel);
            inked += pixel != panel;
        }
    EXPECT_GT(colours.size(), 8u) << "the name area is flat";
    EXPECT_GT(inked, nameArea.width() * nameArea.height() / 100) << "no text is drawn in the name area";
}

} // namespace
