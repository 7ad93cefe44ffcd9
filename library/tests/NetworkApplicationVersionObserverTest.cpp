/*
 * Hands peers of various models and versions to an observer set to version 1.5.0 and counts its
 * signal with a spy. Each peer is first entered in a HostController, and its record is then
 * wrapped in an exchange host for the observer. The call is direct, so the count is checked right
 * after it.
 */
#include "library/controllers/NetworkApplicationVersionObserver.h"

#include "network/discovery/HostController.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(NetworkApplicationVersionObserver, ReportsKnownModelsWithAnotherVersion)
{
    struct Case
    {
        const char* model;
        const char* version;
        // True for a known model whose version differs in either direction: 1.4.9 is reported just
        // like 1.6.0. Model names are case-sensitive, so qm25 counts as unknown.
        bool reported;
    } cases[] = {
        {"QM25", "1.5", false},   // 1.5 is 1.5.0
        {"QM25", "1.5.0", false}, // equal texts
        {"QM25", "1.6.0", true},  {"QM26", "1.4.9", true},  {"QN31", "2", true},
        {"QM23", "1.6", true},    {"XY99", "9.9.9", false}, {"qm25", "1.6.0", false},
    };
    veyDiscoverer::HostController controller(QUuid::createUuid());
    NetworkApplicationVersionObserver observer(QStringLiteral("1.5.0"));
    QSignalSpy spy(&observer, &NetworkApplicationVersionObserver::hostWithNewerApplicationVersionFound);
    int n = 0;
    for (const Case& c : cases) {
        const QUuid uuid = QUuid::createUuid();
        const QString name = QStringLiteral("peer%1").arg(++n);
        ASSERT_TRUE(controller.addHost(uuid, QHostAddress("10.0.0.1"), name, 1, c.model, c.version));
        vey::refptr<veyDiscoverer::Host> record;
        for (const vey::refptr<veyDiscoverer::Host>& h : controller.hosts())
            if (h->uuid() == uuid)
                record = h;
        ASSERT_TRUE(record);
        spy.clear();
        observer.onNetworkHostAdded(
            vey::makeRefcounted<veyNetworkExchange::Host>(record, controller.ownUuid()));
        ASSERT_EQ(spy.count(), c.reported ? 1 : 0) << c.model << " " << c.version;
        if (c.reported) {
            EXPECT_EQ(spy.first().first().toString(), name);
        }
    }

    // A peer discovery no longer knows is not looked at.
    spy.clear();
    // A host made from bare ids has no discovery record behind it; the next call passes a null
    // reference.
    observer.onNetworkHostAdded(vey::makeRefcounted<veyNetworkExchange::Host>(QUuid::createUuid(), QUuid()));
    observer.onNetworkHostAdded({});
    EXPECT_EQ(spy.count(), 0);
}
