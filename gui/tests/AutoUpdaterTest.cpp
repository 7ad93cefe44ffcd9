// The update checker's node: what it publishes from a description, the versions a user skips,
// and that nobody else can change what it publishes.
#include "gui/tests/GuiTestSupport.h"

#include "gui/application/veyAutoUpdater.h"

#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs a fresh updater under "/GUI" of a fresh state map in each test. The tests act on it the way
// the screen does, by writing texts and switching triggers through the map, and read back what it
// publishes below "/GUI/AutoUpdate/".
class AutoUpdater : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application properties come before the updater, whose starting version and web page
        // the first test expects to be these.
        qApp->setProperty("ApplicationID", QStringLiteral("TX600"));
        qApp->setProperty("Version", QStringLiteral("1.5.1"));
        qApp->setProperty("DefaultUpdateWebPage", QStringLiteral("https://example.org/product"));
        gui = vey::makeRefcounted<RefcountedStateNode>(nullptr, "GUI", map);
        updater = vey::makeRefcounted<veyAutoUpdater>(gui.get(), map);
    }
    void TearDown() override
    {
        // The updater goes first, while the application properties it was made with are still
        // there. An invalid QVariant then removes each dynamic property, since qApp outlives the
        // test; "UpdateServerUrl" is in the list for the two tests that set it.
        updater.reset();
        for (const char* name : {"ApplicationID", "Version", "DefaultUpdateWebPage", "UpdateServerUrl"})
            qApp->setProperty(name, QVariant());
    }

    // A property that is missing or has no translator reads as an empty string, the same as an
    // empty value.
    QString text(const char* name) const
    {
        const vey::refptr<Property> p = map->findProperty(QByteArray("/GUI/AutoUpdate/") + name);
        return p && p->translator() ? p->translator()->string() : QString();
    }
    // A missing property, or one that is not two-state, reads as off.
    bool on(const char* name) const
    {
        const auto flag =
            translatorCast<TwoStateTranslator>(map->findProperty(QByteArray("/GUI/AutoUpdate/") + name));
        return flag && flag->state();
    }
    // Writes from outside the updater, as a screen would. The property must exist, as nothing is
    // checked before the translator is used.
    void write(const char* name, const QString& value)
    {
        map->findProperty(QByteArray("/GUI/AutoUpdate/") + name)->translator()->setStringValue(value);
    }
    void trigger(const char* name)
    {
        translatorCast<TwoStateTranslator>(map->findProperty(QByteArray("/GUI/AutoUpdate/") + name))
            ->toggle(true);
    }
    // Wraps raw version elements in the document the updater parses; the id decides which product
    // the description is for.
    static QByteArray description(const char* versions, const char* id = "TX600")
    {
        return QByteArray("<updates><application id=\"") + id + "\"><newest>" + versions +
               "</newest></application></updates>";
    }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> gui;
    vey::refptr<veyAutoUpdater> updater;
};

TEST_F(AutoUpdater, StartsFromTheRunningVersionAndRefusesOutsideWrites)
{
    EXPECT_EQ(text("VersionString"), QStringLiteral("1.5.1"));
    EXPECT_EQ(text("LatestVersion"), QStringLiteral("1.5.1"))
        << "an empty latest version becomes the running one";
    EXPECT_FALSE(on("UpdateAvailable"));
    EXPECT_TRUE(on("AutoCheckForUpdates"));
    EXPECT_EQ(text("UpdateWebPageUrl"), QStringLiteral("https://example.org/product"));

    // An outside write is undone at once: the very next read shows the old value again, without
    // the event loop having run.
    write("LatestVersion", QStringLiteral("9.9"));
    EXPECT_EQ(text("LatestVersion"), QStringLiteral("1.5.1"));
    translatorCast<TwoStateTranslator>(map->findProperty("/GUI/AutoUpdate/UpdateAvailable"))->toggle(true);
    EXPECT_FALSE(on("UpdateAvailable"));
}

TEST_F(AutoUpdater, ANewerLinuxBuildIsOfferedAndSkippingItIsRemembered)
{
    struct Case
    {
        const char* name;
        QByteArray xml;
        bool parsed;
    };
    // Each of these is refused whole: the parse returns false, the latest version stays at 1.5.1
    // and no check time is noted.
    const Case refused[] = {
        {"another product", description("<version platform=\"linux\" number=\"2.0\"/>", "QM21"), false},
        {"newest starts with another element",
         description("<other/><version platform=\"linux\" number=\"2.0\"/>"), false},
        {"not XML", "<updates><application", false},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        qm25test::MessageCapture log;
        EXPECT_EQ(updater->parseUpdateXml(c.xml), c.parsed);
        EXPECT_EQ(text("LatestVersion"), QStringLiteral("1.5.1"));
        EXPECT_EQ(text("LastChecked"), QString());
    }

    // The mac build has the higher number, so getting 1.5.2 rather than 3.0 shows that the
    // platform decides before the version does.
    EXPECT_TRUE(updater->parseUpdateXml(description(
        "<version platform=\"mac\" number=\"3.0\"/>"
        "<version platform=\"linux\" number=\"1.5.2\"><page url=\"https://example.org/1.5.2\"/></version>")));
    EXPECT_EQ(text("LatestVersion"), QStringLiteral("1.5.2")) << "the other platform's build is passed over";
    EXPECT_TRUE(on("UpdateAvailable"));
    EXPECT_EQ(text("UpdateWebPageUrl"), QStringLiteral("https://example.org/1.5.2"));
    EXPECT_FALSE(text("LastChecked").isEmpty());

    // SkipUpdate works as a command: a version written to it moves to the ignored list and the
    // property is emptied again. Skipping the offered version marks it as ignored but leaves
    // UpdateAvailable on.
    write("SkipUpdate", QStringLiteral("1.5.2"));
    EXPECT_EQ(text("SkipUpdate"), QString());
    EXPECT_TRUE(on("LatestVersionIgnored"));
    EXPECT_TRUE(on("HasIgnoredUpdates"));
    EXPECT_TRUE(on("UpdateAvailable"));
    // By number 1.10 comes after 1.5.2, whereas a plain text sort would put it first.
    write("SkipUpdate", QStringLiteral("1.10"));
    write("SkipUpdate", QStringLiteral("next"));
    EXPECT_EQ(text("SkipUpdate"), QStringLiteral("next")) << "not a version: left in place";
    EXPECT_EQ(text("IgnoredUpdatesList"), QStringLiteral("1.5.2,1.10")) << "kept in version order";

    // This leaves 1.10 in the list, so the latest version is no longer ignored while
    // HasIgnoredUpdates stays on.
    write("UnSkipUpdate", QStringLiteral("1.5.2"));
    EXPECT_FALSE(on("LatestVersionIgnored"));
    EXPECT_TRUE(on("HasIgnoredUpdates"));
    trigger("ResetIgnoredUpdates");
    EXPECT_EQ(text("IgnoredUpdatesList"), QString());
    EXPECT_FALSE(on("HasIgnoredUpdates"));
    // The reset trigger switches itself off again, ready for the next use.
    EXPECT_FALSE(on("ResetIgnoredUpdates"));
}

// 1.5.2 is newer than the running 1.5.1 but older than the skipped 1.6.0, so it is not offered.
TEST_F(AutoUpdater, AnOfferOlderThanTheNewestSkippedVersionChangesNothing)
{
    write("SkipUpdate", QStringLiteral("1.6.0"));
    updater->parseUpdateXml(description("<version platform=\"linux\" number=\"1.5.2\"/>"));
    EXPECT_EQ(text("LatestVersion"), QStringLiteral("1.5.1"));
    EXPECT_FALSE(on("UpdateAvailable"));
}

TEST_F(AutoUpdater, ADescriptionFileOnADriveIsReadInTheBackground)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("updates.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(description("<version platform=\"linux\" number=\"1.7\"/>"));
    // Closing flushes the buffered text to disk before the updater is given the path.
    file.close();
    write("CheckFileForUpdates", path);
    // The path is taken and the property emptied at once; the result comes later, so the wait
    // below keeps the event loop running for up to five seconds.
    EXPECT_EQ(text("CheckFileForUpdates"), QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return text("LatestVersion") == QLatin1String("1.7"); }, 5000));
    EXPECT_TRUE(on("UpdateAvailable"));
}

TEST_F(AutoUpdater, TheSettersPublishOnlyWellFormedVersions)
{
    // The rows run in order on one updater, and the second text is what is shown afterwards. A
    // refused value therefore shows the row before it: "1.2a", "1..2" and ".1" leave 1.10.2
    // standing. A single number such as "7" is a version, and an empty text is published as empty.
    const std::pair<const char*, const char*> versions[] = {
        {"1.10.2", "1.10.2"},
        {"1.10.2-beta", "1.10.2"},
        {"1.2a", "1.10.2"},
        {"1..2", "1.10.2"},
        {".1", "1.10.2"},
        {"7", "7"},
        {"", ""},
    };
    for (const auto& [given, shown] : versions) {
        updater->setLatestVersion(QString::fromUtf8(given));
        EXPECT_EQ(text("LatestVersion"), QString::fromUtf8(shown)) << given;
    }
    // The same list is published twice, as one text joined by commas and as the entries of a
    // string list.
    updater->setIgnoredUpdates({"1.2.0", "1.3.1"});
    EXPECT_EQ(text("IgnoredUpdatesList"), QStringLiteral("1.2.0,1.3.1"));
    EXPECT_EQ(
        translatorCast<StringListTranslator>(map->findProperty("/GUI/AutoUpdate/IgnoredUpdates"))->entries(),
        (QStringList{"1.2.0", "1.3.1"}));
    updater->setIgnoredUpdates({});
    EXPECT_EQ(text("IgnoredUpdatesList"), QString());
    // The updater's own writes pass its guard; the screen's do not.
    for (const char* flag : {"UpdateAvailable", "LatestVersionIgnored", "HasIgnoredUpdates"}) {
        SCOPED_TRACE(flag);
        const auto translator =
            translatorCast<TwoStateTranslator>(map->findProperty(QByteArray("/GUI/AutoUpdate/") + flag));
        if (std::string(flag) == "UpdateAvailable")
            updater->setUpdateAvailable(true);
        else if (std::string(flag) == "LatestVersionIgnored")
            updater->setLatestVersionIgnored(true);
        else
            updater->setHasIgnoredUpdates(true);
        EXPECT_TRUE(on(flag));
        // The outside switch to off does not last, so the flag still reads on.
        translator->toggle(false);
        EXPECT_TRUE(on(flag));
    }
}

TEST_F(AutoUpdater, TheServerIsAskedAndItsAnswerPublished)
{
    // A loopback stand-in for the update server, reached directly whatever the environment's proxy.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QTcpServer server;
    // No port is given, so the system picks a free one, which serverPort() reports for the URL
    // below.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray body = description("<version platform=\"linux\" number=\"1.8.0\"/>");
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, body] {
            // A blank line ends the header of an HTTP request; the answer is sent once it is seen.
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n" + body);
            // disconnectFromHost lets the bytes still waiting be written before it closes the
            // socket.
            socket->disconnectFromHost();
        });
    });
    qApp->setProperty("UpdateServerUrl",
                      QStringLiteral("http://127.0.0.1:%1/updates.xml").arg(server.serverPort()));
    // Without this reset the new updater would be built while the old one still held the same node
    // path, because the assignment releases the old one only after the new one exists.
    updater.reset();
    updater = vey::makeRefcounted<veyAutoUpdater>(gui.get(), map);
    trigger("CheckForUpdates");
    // The flag is on as soon as the trigger returns and goes off when the answer has been handled,
    // which needs the event loop.
    EXPECT_TRUE(on("CheckingUpdateServer"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !on("CheckingUpdateServer"); }, 5000));
    EXPECT_EQ(text("LastError"), QString());
    EXPECT_EQ(text("LatestVersion"), QStringLiteral("1.8.0"));
    EXPECT_TRUE(on("UpdateAvailable"));
}

// The top-level name "invalid" is reserved and never resolves. The refusal happens within the
// trigger's own write: the error is there and no request is pending before the event loop has run.
TEST_F(AutoUpdater, AReservedServerNameIsNeverLookedUp)
{
    qApp->setProperty("UpdateServerUrl", QStringLiteral("https://updates.example.invalid/updates.xml"));
    updater.reset();
    updater = vey::makeRefcounted<veyAutoUpdater>(gui.get(), map);
    trigger("CheckForUpdates");
    EXPECT_FALSE(on("CheckForUpdates"));
    EXPECT_FALSE(updater->hasPendingRequest());
    EXPECT_EQ(text("LastError"), QStringLiteral("Host updates.example.invalid not found"));
    EXPECT_FALSE(on("CheckingUpdateServer"));
}

} // namespace
