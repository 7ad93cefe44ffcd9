#include "gui/application/WifiController.h"

#include "core/statetree/StateValue.h"
#include "core/tests/StateTreeTestSupport.h"
#include "translators/IntegerTranslator.h"
#include "translators/StringListTranslator.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The Wi-Fi node over a model of services: "/net/home" was connected last.
class WifiReconnect : public ::testing::Test
{
protected:
    WifiReconnect()
    {
        wifi = vey::makeRefcounted<WifiController>(nullptr, map, &model);
        lastConnected()->setStringValue(QStringLiteral("/net/home"));
    }
    NetworkService* service(const char* path, bool autoConnect, bool connected = false)
    {
        auto* s = new NetworkService(QString::fromLatin1(path));
        s->setProperties({{QStringLiteral("AutoConnect"), autoConnect}});
        s->setConnected(connected);
        return s;
    }
    vey::refptr<StringListTranslator> reenable() const
    {
        return translatorCast<StringListTranslator>(map->findProperty("/Wifi/autoConnectToReenable"));
    }
    vey::refptr<Translator> lastConnected() const
    {
        return map->findProperty("/Wifi/WifiPathLastConnectedTo")->translator();
    }
    QString lastPath() const
    {
        return StateValue::stringText(map->findProperty("/Wifi/WifiPathLastConnectedTo")->currentValue());
    }
    int selection() const
    {
        return translatorCast<IntegerTranslator>(map->findProperty("/Wifi/SelectionIndex"))
            ->getUnnormalized();
    }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    TechnologyModel model;
    vey::refptr<WifiController> wifi;
};

TEST_F(WifiReconnect, AReappearingLastNetworkWithAutomaticConnectionIsReconnected)
{
    NetworkService* other = service("/net/other", true);
    model.insertService(0, other);
    NetworkService* home = service("/net/home", true);
    QSignalSpy counts(wifi.get(), &WifiController::modelEntryCountChanged);
    model.insertService(1, home);
    EXPECT_EQ(home->connectRequests(), 1);
    EXPECT_EQ(other->connectRequests(), 0);
    EXPECT_EQ(selection(), 1);
    // The row count the GUI sees was frozen during the slot and follows afterwards.
    ASSERT_EQ(counts.count(), 1);
    EXPECT_EQ(counts.at(0).at(0).toInt(), 2);
    EXPECT_EQ(wifi->modelEntryCount(), 2);

    // Without automatic connection it is not; nor when it is not among the inserted rows.
    NetworkService* again = service("/net/home", false);
    model.insertService(0, again);
    EXPECT_EQ(again->connectRequests(), 0);
    model.insertService(0, service("/net/new", true));
    EXPECT_EQ(home->connectRequests(), 1) << "only the inserted rows are candidates";
}

TEST_F(WifiReconnect, AConnectedNetworkIsRecordedAndNothingReconnects)
{
    reenable()->setQStringListWithIndex({QStringLiteral("/net/a"), QStringLiteral("/net/b")}, 1, 0);
    model.insertService(0, service("/net/cafe", false, true));
    NetworkService* b = service("/net/b", false);
    NetworkService* home = service("/net/home", true);
    model.insertService(1, b);
    // Its automatic connection goes back on and its path leaves the list, connected or not.
    EXPECT_TRUE(b->autoConnect());
    EXPECT_EQ(reenable()->entries(), QStringList{QStringLiteral("/net/a")});
    EXPECT_EQ(lastPath(), QStringLiteral("/net/cafe"));
    model.insertService(2, home);
    EXPECT_EQ(home->connectRequests(), 0) << "another network is connected";
    EXPECT_EQ(wifi->modelEntryCount(), 3) << "the early leave releases the freeze too";
}

} // namespace
