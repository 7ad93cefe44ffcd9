// Usage hits written into "/Client/Analytics/Post", posted to a collection endpoint on loopback.
#include "network/controllers/GoogleAnalyticsController.h"

#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"
#include "translators/MappingTranslators.h"
#include "translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A collection endpoint on 127.0.0.1: keeps every request it reads whole and answers it with
// 200, or leaves it unanswered while holding.
class CollectServer : public QObject
{
public:
    CollectServer()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                auto* buffer = new QByteArray;
                QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const int end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    const QByteArray lengthHeader = "content-length: ";
                    const int at = head.toLower().indexOf(lengthHeader);
                    const int length =
                        at < 0 ? 0 : head.mid(at + lengthHeader.size()).split('\r').first().toInt();
                    if (buffer->size() < end + 4 + length)
                        return;
                    requests.append(buffer->left(end + 4 + length));
                    buffer->remove(0, end + 4 + length);
                    if (!holding)
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
                });
            }
        });
    }
    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

    QTcpServer server;
    QList<QByteArray> requests;
    bool holding = false;
};

class GoogleAnalytics : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }
    void SetUp() override
    {
        ASSERT_TRUE(settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        QSettings().clear();
        QSettings().setValue("Analytics/Endpoint", server.endpoint());
        QCoreApplication::instance()->setProperty("VersionRevision", "4.1.0");
        QCoreApplication::instance()->setProperty("GoogleAnalytivsVersionSuffix", "qm25");
    }
    void TearDown() override
    {
        controller.reset();
        QCoreApplication::instance()->setProperty("GoogleAnalyticsToken", QVariant());
    }
    void make(const char* token)
    {
        QCoreApplication::instance()->setProperty("GoogleAnalyticsToken", token);
        controller = vey::makeRefcounted<GoogleAnalyticsController>(client.get(), map,
                                                                    QStringLiteral("QM25/4.1.0/ (Linux)"));
    }
    QString text(const char* name) const
    {
        return StateValue::stringText(
            map->findProperty(QByteArray("/Client/Analytics/") + name)->currentValue());
    }
    void postHit(const QString& body)
    {
        translatorCast<StringTranslator>(map->findProperty("/Client/Analytics/Post"))->setString(body);
    }
    vey::refptr<TwoStateTranslator> enabled() const
    {
        return translatorCast<TwoStateTranslator>(map->findProperty("/Client/Analytics/Enabled"));
    }

    QTemporaryDir settingsDir;
    CollectServer server;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> client =
        vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
    vey::refptr<GoogleAnalyticsController> controller;
};

TEST_F(GoogleAnalytics, AHitIsPostedUnchangedToTheEndpointWithTheDevicesUserAgent)
{
    make("UA-1");
    EXPECT_EQ(text("AppVersion"), QStringLiteral("4.1.0-qm25"));
    EXPECT_EQ(text("Token"), QStringLiteral("UA-1"));
    EXPECT_EQ(text("UserAgentString"), QStringLiteral("QM25/4.1.0/ (Linux)"));
    const QString id = text("Uuid");
    EXPECT_FALSE(id.contains('{') || id.contains('}'));
    EXPECT_FALSE(QUuid::fromString(id).isNull());
    EXPECT_TRUE(enabled()->state());

    qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly, "vey.tessel.analytics.info=true");
    postHit(QString());
    postHit(QStringLiteral("v=1&tid=UA-1&cid=%1&t=event").arg(id));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return server.requests.size() == 1 && controller->hitsInFlight() == 0; }));
    const QByteArray request = server.requests.first();
    EXPECT_TRUE(request.startsWith("POST /collect HTTP/1.1\r\n")) << request.toStdString();
    EXPECT_TRUE(request.toLower().contains("content-type: application/x-www-form-urlencoded\r\n"));
    EXPECT_TRUE(request.contains("QM25/4.1.0/ (Linux)"));
    EXPECT_TRUE(request.endsWith(QStringLiteral("\r\n\r\nv=1&tid=UA-1&cid=%1&t=event").arg(id).toUtf8()));
    EXPECT_TRUE(log.contains(QStringLiteral("Posting data: v=1&tid=***&cid=%1&t=event").arg(id)))
        << "the token stays out of the log";
    EXPECT_FALSE(log.contains(QStringLiteral("UA-1")));

    // The same client id after a restart.
    controller.reset();
    client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map = statetreetest::makeMap());
    make("UA-1");
    EXPECT_EQ(text("Uuid"), id);
}

TEST_F(GoogleAnalytics, WithoutATokenOrSwitchedOffNothingIsSentAndTheChoiceIsStoredOnChangeOnly)
{
    qm25test::MessageCapture log;
    make("");
    EXPECT_TRUE(log.contains("Disabling GoogleAnalytics because token is empty"));
    EXPECT_FALSE(enabled()->state());
    postHit(QStringLiteral("v=1&tid=&t=pageview"));
    EXPECT_TRUE(log.contains("Analytics disabled v=1&tid=***&t=pageview will not be send."));
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->hitsInFlight(), 0);
    EXPECT_FALSE(QSettings().contains("Analytics/Enabled"));

    enabled()->toggle(true);
    EXPECT_TRUE(QSettings().value("Analytics/Enabled").toBool());
    QSettings().remove("Analytics/Enabled");
    enabled()->toggle(true);
    EXPECT_FALSE(QSettings().contains("Analytics/Enabled")) << "the same choice again writes nothing";
    enabled()->toggle(false);
    EXPECT_FALSE(QSettings().value("Analytics/Enabled", true).toBool());
    postHit(QStringLiteral("v=1&t=event"));
    EXPECT_EQ(controller->hitsInFlight(), 0);
}

// No collection address is built in: without the setting a hit goes nowhere.
TEST_F(GoogleAnalytics, WithoutAnEndpointNothingIsSent)
{
    for (const char* endpoint : {"", "  "}) {
        QSettings().setValue("Analytics/Endpoint", endpoint);
        if (!*endpoint)
            QSettings().remove("Analytics/Endpoint");
        qm25test::MessageCapture log;
        make("UA-1");
        EXPECT_TRUE(enabled()->state());
        EXPECT_TRUE(controller->collectUrl().isEmpty());
        postHit(QStringLiteral("v=1&tid=UA-1&t=event"));
        EXPECT_EQ(controller->hitsInFlight(), 0) << endpoint;
        EXPECT_TRUE(log.contains("No analytics endpoint: v=1&tid=***&t=event will not be send.")) << endpoint;
        EXPECT_FALSE(log.contains("UA-1"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(server.requests.isEmpty());
    }
}

TEST_F(GoogleAnalytics, PastTwentyInFlightHitsWaitAtMostAHundredAndFailedOnesComeBack)
{
    make("UA-1");
    server.holding = true;
    for (int hit = 1; hit <= 21; ++hit)
        postHit(QStringLiteral("v=1&n=%1").arg(hit));
    EXPECT_EQ(controller->hitsInFlight(), 21) << "with 20 in flight one more is still posted";
    EXPECT_TRUE(controller->pendingHits().isEmpty());
    for (int hit = 22; hit <= 130; ++hit)
        postHit(QStringLiteral("v=1&n=%1").arg(hit));
    ASSERT_EQ(controller->pendingHits().size(), GoogleAnalyticsController::kMaxPending);
    EXPECT_EQ(controller->pendingHits().first(), QStringLiteral("v=1&n=22"));
    EXPECT_EQ(controller->pendingHits().last(), QStringLiteral("v=1&n=121"));

    // The endpoint goes away: every hit in flight returns to the list, past its limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests.isEmpty(); }));
    server.server.close();
    for (QTcpSocket* socket : server.server.findChildren<QTcpSocket*>())
        socket->abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->hitsInFlight() == 0; }, 20000));
    EXPECT_EQ(controller->pendingHits().size(), GoogleAnalyticsController::kMaxPending + 21);
}

} // namespace
