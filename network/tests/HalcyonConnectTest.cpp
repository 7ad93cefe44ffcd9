// The mixer a player pairs with: a network mixer joining the exchange becomes the mixer, only
// its own leaving clears it.
#include "network/controllers/HalcyonConnectController.h"
#include "network/discovery/Host.h"
#include "network/exchange/Host.h"

#include "core/tests/StateTreeTestSupport.h"
#include "core/statetree/StringTranslator.h"

#include <gtest/gtest.h>

namespace {

struct Connect
{
    vey::refptr<veyNetworkExchange::Host> peer(const char* name)
    {
        auto record = vey::makeRefcounted<veyDiscoverer::Host>(QUuid::createUuid(), name, 4000, "1.0", "QM25");
        records.push_back(record);
        return vey::makeRefcounted<veyNetworkExchange::Host>(record, QUuid::createUuid());
    }
    QString mixer()
    {
        return translatorCast<StringTranslator>(map->findProperty("/Client/HalcyonConnect/MixerUuid"))->string();
    }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
    vey::refptr<HalcyonConnectController> controller =
        vey::makeRefcounted<HalcyonConnectController>(client.get(), map);
    std::vector<vey::refptr<veyDiscoverer::Host>> records;
};

} // namespace

TEST(HalcyonConnect, OnlyANetworkMixerByItsExactNameBecomesTheMixer)
{
    Connect c;
    for (const char* other : {"mx-9100zenith", "MX-9100", "QM25 player"}) {
        c.controller->onHostAdded(c.peer(other));
        EXPECT_TRUE(c.mixer().isEmpty()) << other;
    }
    const vey::refptr<veyNetworkExchange::Host> mixer = c.peer("MX-9150Zenith");
    c.controller->onHostAdded(mixer);
    EXPECT_EQ(c.mixer(), mixer->peerIdentifier().toString());
    EXPECT_TRUE(c.mixer().startsWith(QLatin1Char('{')));

    c.controller->onHostRemoved(c.peer("MX-9100Zenith"));
    EXPECT_EQ(c.mixer(), mixer->peerIdentifier().toString()) << "another peer's leaving";
    c.controller->onHostRemoved(mixer);
    EXPECT_TRUE(c.mixer().isEmpty());
}
