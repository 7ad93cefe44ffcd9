/*
 * Tests the Wi-Fi controller without a bus: services are put into the model by hand, and report()
 * or the user agent's signals play the daemon's part. The controller reacts to rows, state map
 * properties and reports, and the tests read the requests that the services recorded. A written
 * AutoConnect value is kept apart from the cached one, which changes when the report is delivered
 * through the event loop. That is why many steps call processEvents() before they go on. Joining
 * also puts a hold on the model, which has to be released on every way out.
 */
#include "gui/application/WifiController.h"

#include "core/statetree/StateValue.h"
#include "core/tests/StateTreeTestSupport.h"
#include "translators/IntegerTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QCoreApplication>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The Wi-Fi node over a model of services: "/net/home" was connected last.
class WifiReconnect : public ::testing::Test
{
protected:
    // The controller exists before any service is inserted, so it sees each insertion as it
    // happens.
    WifiReconnect()
    {
        wifi = vey::makeRefcounted<WifiController>(nullptr, map, &model);
        lastConnected()->setStringValue(QStringLiteral("/net/home"));
    }
    // The values given here are the starting state, as if the daemon had reported them. They do
    // not count as writes, so sentAutoConnects() starts out empty.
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

    // The controller is declared last and so let go first, while the map and the model it works on
    // still exist.
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    TechnologyModel model;
    vey::refptr<WifiController> wifi;
};

TEST_F(WifiReconnect, AReappearingLastNetworkWithAutomaticConnectionIsReconnected)
{
    // Has automatic connection too, but its path is not the one connected last, so it must get no
    // connect request.
    NetworkService* other = service("/net/other", true);
    model.insertService(0, other);
    NetworkService* home = service("/net/home", true);
    // Set up after the first insertion, so it counts just what follows from inserting "/net/home".
    QSignalSpy counts(wifi.get(), &WifiController::modelEntryCountChanged);
    model.insertService(1, home);
    EXPECT_EQ(home->connectRequests(), 1);
    EXPECT_EQ(other->connectRequests(), 0);
    EXPECT_EQ(selection(), 1);
    // The list stays as it is while the attempt runs, and follows once the network is joined.
    EXPECT_EQ(counts.count(), 0);
    // Joining ends the hold, and the count held back until now is announced once, with both rows
    // in it.
    home->report({{QStringLiteral("State"), QStringLiteral("ready")}});
    ASSERT_EQ(counts.count(), 1);
    EXPECT_EQ(counts.at(0).at(0).toInt(), 2);
    EXPECT_EQ(wifi->inhibitCount(), 0);

    // Without automatic connection it is not; nor when it is not among the inserted rows.
    QCoreApplication::processEvents();
    NetworkService* again = service("/net/home", false);
    // Brought back to a plain, unconnected state. A network still connected would itself prevent a
    // reconnect and hide what the next two insertions are meant to show.
    home->report({{QStringLiteral("State"), QStringLiteral("idle")}});
    home->setConnected(false);
    model.insertService(0, again);
    EXPECT_EQ(again->connectRequests(), 0);
    // "/net/home" is in the list with automatic connection and matches the last path, yet it is
    // not part of this insertion, so its request count stays at 1.
    model.insertService(0, service("/net/new", true));
    EXPECT_EQ(home->connectRequests(), 1) << "only the inserted rows are candidates";
}

TEST_F(WifiReconnect, AConnectedNetworkIsRecordedAndNothingReconnects)
{
    // Both paths wait for their automatic connection to be put back. "/net/b" appears below and is
    // served; "/net/a" never appears, so its entry has to stay in the list.
    reenable()->setQStringListWithIndex({QStringLiteral("/net/a"), QStringLiteral("/net/b")}, 1, 0);
    model.insertService(0, service("/net/cafe", false, true));
    NetworkService* b = service("/net/b", false);
    NetworkService* home = service("/net/home", true);
    model.insertService(1, b);
    // Its automatic connection goes back on and its path leaves the list, connected or not.
    EXPECT_EQ(b->sentAutoConnects(), QList<bool>{true});
    // The write was made at once, but the cached value follows with the report, which is delivered
    // here.
    QCoreApplication::processEvents();
    EXPECT_TRUE(b->autoConnect()) << "once the daemon reports it";
    EXPECT_EQ(reenable()->entries(), QStringList{QStringLiteral("/net/a")});
    EXPECT_EQ(lastPath(), QStringLiteral("/net/cafe"));
    model.insertService(2, home);
    EXPECT_EQ(home->connectRequests(), 0) << "another network is connected";
    EXPECT_EQ(wifi->modelEntryCount(), 3) << "the early leave releases the freeze too";
}

// The Wi-Fi node with three known networks, "/net/home" and "/net/cafe" joining on their own.
class WifiConnecting : public WifiReconnect
{
protected:
    // The base class has set "/net/home" as the last network. The path is cleared before the
    // insertions, or that network would be joined as soon as it appeared and the tests would start
    // with a hold in place. The rows are then 0 home, 1 studio, 2 cafe.
    WifiConnecting()
    {
        lastConnected()->setStringValue(QString());
        home = service("/net/home", true);
        studio = service("/net/studio", false);
        cafe = service("/net/cafe", true);
        for (NetworkService* network : {home, studio, cafe})
            model.insertService(model.rowCount(), network);
        QCoreApplication::processEvents();
    }
    void press(const char* name)
    {
        translatorCast<TwoStateTranslator>(map->findProperty(QByteArray("/Wifi/") + name))->toggle(true);
    }
    bool isOn(const char* name)
    {
        return translatorCast<TwoStateTranslator>(map->findProperty(QByteArray("/Wifi/") + name))->state();
    }
    // Writes the row before the press that uses it, then delivers the reports of the AutoConnect
    // values written by the selection.
    void choose(int row)
    {
        translatorCast<IntegerTranslator>(map->findProperty("/Wifi/SelectionIndex"))->setUnnormalized(row);
        press("Select");
        QCoreApplication::processEvents();
    }
    // The daemon reports the network's state.
    static void state(NetworkService* network, const char* now)
    {
        network->report({{QStringLiteral("State"), QString::fromLatin1(now)}});
    }
    // Gives each reply as password and number of entries. "early/1" means that the reply held the
    // password and nothing else.
    QStringList passphrases() const
    {
        QStringList sent;
        for (const QVariantMap& reply : wifi->userAgent()->replies())
            sent << reply.value(QStringLiteral("Passphrase")).toString() + "/" +
                        QString::number(reply.size());
        return sent;
    }
    NetworkService* home = nullptr;
    NetworkService* studio = nullptr;
    NetworkService* cafe = nullptr;
};

TEST_F(WifiConnecting, SelectingJoinsTheRowWithEveryOtherNetworkHeldOffUntilItIsJoined)
{
    // Nothing is held before the first choice, so the count of 1 further down comes from choosing.
    EXPECT_EQ(wifi->inhibitCount(), 0);
    choose(1);
    EXPECT_FALSE(isOn("Select"));
    EXPECT_EQ(studio->connectRequests(), 1);
    // The networks that would join on their own are switched off and their paths noted, so they
    // can be switched on again later. The chosen one gets no write here, and it had no automatic
    // connection to note.
    EXPECT_EQ(home->sentAutoConnects(), QList<bool>{false});
    EXPECT_EQ(cafe->sentAutoConnects(), QList<bool>{false});
    EXPECT_TRUE(studio->sentAutoConnects().isEmpty());
    EXPECT_EQ(reenable()->entries(), (QStringList{"/net/home", "/net/cafe"}));
    // A second choice before the first is joined: still one hold on the list.
    choose(1);
    EXPECT_EQ(wifi->inhibitCount(), 1);
    EXPECT_TRUE(model.changesInhibited());
    // Inserted into a held model, the row is kept back: the count stays at 3 now and goes to 4
    // after the join.
    model.insertService(0, service("/net/new", true));
    EXPECT_EQ(model.rowCount(), 3) << "no row comes while the list is held";

    // The password request comes first: the dialog opens, the entered password answers it.
    QSignalSpy joined(wifi.get(), &WifiController::loginSucceeded);
    // Sent straight from the agent in place of a daemon's request. The request carries an older
    // value, and the reply must hold the entered password instead.
    emit wifi->userAgent()->userInputRequested("/net/studio",
                                               {{"Passphrase", QVariantMap{{"Value", "old"}}}});
    EXPECT_TRUE(isOn("ShowWifiPasswordDialog"));
    wifi->connect("s3cret");
    EXPECT_EQ(passphrases(), QStringList{"s3cret/1"});

    // The join undoes what the choice set up: the other networks get their automatic connection
    // back, the noted paths are cleared and the hold ends.
    state(studio, "ready");
    EXPECT_EQ(joined.count(), 1);
    EXPECT_EQ(lastPath(), QStringLiteral("/net/studio"));
    EXPECT_EQ(home->sentAutoConnects(), (QList<bool>{false, true}));
    EXPECT_EQ(cafe->sentAutoConnects(), (QList<bool>{false, true}));
    EXPECT_TRUE(reenable()->entries().isEmpty());
    EXPECT_EQ(wifi->inhibitCount(), 0);
    EXPECT_EQ(model.rowCount(), 4) << "the held row arrives once the list is let go";
    // Joined for the first time: its own automatic connection is written until it holds.
    EXPECT_EQ(studio->sentAutoConnects(), (QList<bool>{true, false, true}));
}

TEST_F(WifiConnecting, APasswordEnteredBeforeTheRequestAnswersItAndFailuresReachTheGUI)
{
    choose(0);
    QSignalSpy failed(wifi.get(), &WifiController::loginFailed);
    // No request is waiting yet, so the password is kept and the row is selected once more. That
    // makes the second connect request.
    wifi->connect("early");
    EXPECT_EQ(home->connectRequests(), 2) << "the selection is made again";
    press("ShowWifiPasswordDialog");
    // The kept password answers this request at once, without another call to connect().
    emit wifi->userAgent()->userInputRequested("/net/home", {});
    EXPECT_EQ(passphrases(), QStringList{"early/1"});

    // A wrong key: disconnected and reported.
    home->report({{QStringLiteral("Error"), QStringLiteral("invalid-key")}});
    state(home, "association");
    state(home, "failure");
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("invalid-key"));

    // A failed connect tries again without using up a retry; an agent's report of it is left
    // to the state; five drops are retried, the sixth gives up.
    choose(0);
    wifi->connect("again");
    // Taken after the new choice and password, which make requests of their own, so a rise from
    // here on belongs to the retry.
    const int before = home->connectRequests();
    home->report({{QStringLiteral("Error"), QStringLiteral("connect-failed")}});
    state(home, "association");
    state(home, "failure");
    EXPECT_EQ(wifi->retriesLeft(), WifiController::kRetries);
    EXPECT_GT(home->connectRequests(), before);
    // The same reason has been dealt with through the state, so the agent's report must not reach
    // the GUI as well: the count stays at 1.
    emit wifi->userAgent()->errorReported("/net/home", "connect-failed");
    EXPECT_EQ(failed.count(), 1);
    // Going from "association" back to "idle" counts as a drop, and each one uses up a retry. With
    // five retries the first drop leaves 4 and the fifth leaves 0, all without a failure being
    // announced.
    for (int drop = 1; drop <= WifiController::kRetries; ++drop) {
        state(home, "association");
        state(home, "idle");
        EXPECT_EQ(wifi->retriesLeft(), WifiController::kRetries - drop);
    }
    EXPECT_EQ(failed.count(), 1);
    // No retry is left, so this drop is reported as a lost connection, the other networks are let
    // go and the hold ends.
    state(home, "association");
    state(home, "idle");
    ASSERT_EQ(failed.count(), 2);
    EXPECT_EQ(failed.at(1).at(0).toString(), QStringLiteral("lost-connection"));
    EXPECT_TRUE(reenable()->entries().isEmpty()) << "automatic connections back on";
    EXPECT_EQ(wifi->inhibitCount(), 0);

    // Unlike "connect-failed", this reason from the agent goes on to the GUI directly.
    emit wifi->userAgent()->errorReported("/net/home", "out-of-range");
    ASSERT_EQ(failed.count(), 3);
    EXPECT_EQ(failed.at(2).at(0).toString(), QStringLiteral("out-of-range"));
}

TEST_F(WifiConnecting, InhibitsNestAndAnAllowTooManyIsOnlyWarnedAbout)
{
    QSignalSpy inhibited(&model, &TechnologyModel::changesInhibitedChanged);
    // Nothing is held, so the count must stay at 0 and not go below. A negative count would
    // swallow the next real hold.
    wifi->allowModelEntryCountChanges();
    EXPECT_EQ(wifi->inhibitCount(), 0);
    EXPECT_EQ(inhibited.count(), 0);
    // The model is told on the step from 0 to 1 and on the step from 1 to 0. Three holds and three
    // releases therefore give two signals, first true and then false.
    for (int i = 0; i < 3; ++i)
        wifi->inhibitModelEntryCountChanges();
    for (int i = 0; i < 3; ++i)
        wifi->allowModelEntryCountChanges();
    ASSERT_EQ(inhibited.count(), 2);
    EXPECT_TRUE(inhibited.at(0).at(0).toBool());
    EXPECT_FALSE(inhibited.at(1).at(0).toBool());

    // Two selections and a cancelled password entry leave the count where it was.
    choose(2);
    choose(0);
    wifi->enteringPasswordCanceled();
    EXPECT_EQ(wifi->inhibitCount(), 0);
    EXPECT_EQ(wifi->indexOfActiveWifi(), -1);
    EXPECT_EQ(wifi->serviceRole(), 257);
    // Row 0 was chosen last, so the request goes to "/net/home".
    wifi->forgetWifi();
    EXPECT_EQ(home->removeRequests(), 1);
    // An unknown network: what had automatic connection is still held off.
    QCoreApplication::processEvents();
    wifi->selectWifi(QStringLiteral("/net/gone"), true);
    EXPECT_EQ(reenable()->entries().size(), 2);
}

// The adapter is registered by hand with the shared NetworkManager. A choice is made before the
// switch is used, so that there are held networks and a hold on the list for it to undo.
TEST_F(WifiConnecting, TheSwitchPowersTheAdapterAndLetsGoOfTheHeldNetworks)
{
    EXPECT_EQ(wifi->wifiTechnology(), nullptr) << "no connection manager, no adapter";
    QSignalSpy changed(wifi.get(), &WifiController::wifiTechnologyChanged);
    auto* adapter = new NetworkTechnology(QStringLiteral("/net/connman/technology/wifi"));
    // Starts out powered, so that switching off is a real change.
    adapter->reportPowered(true);
    NetworkManager::instance()->addTechnology(QStringLiteral("wifi"), adapter);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(wifi->wifiTechnology(), adapter);

    choose(1);
    press("DisableWifi");
    EXPECT_EQ(adapter->sentPowered(), QList<bool>{false});
    EXPECT_TRUE(reenable()->entries().isEmpty());
    EXPECT_EQ(wifi->inhibitCount(), 0);
    // The switch only sends the wish. The adapter's own value follows when the report is
    // delivered.
    QCoreApplication::processEvents();
    EXPECT_FALSE(adapter->powered());
    translatorCast<TwoStateTranslator>(map->findProperty("/Wifi/DisableWifi"))->toggle(false);
    EXPECT_EQ(adapter->sentPowered(), (QList<bool>{false, true}));
    // The NetworkManager is shared by all tests in the process; an adapter left behind would break
    // those that expect none.
    NetworkManager::instance()->removeTechnology(QStringLiteral("wifi"));
}

// The connected list, the selected row and the rescan rule over the listed networks.
TEST_F(WifiReconnect, TheListsFollowTheNetworksAndAListShrunkToTheConnectedOnesIsScannedAgain)
{
    auto* connected = qobject_cast<QAbstractItemModel*>(wifi->getConnectedModel());
    auto* selected = qobject_cast<QAbstractItemModel*>(wifi->getSelectedModel());
    ASSERT_TRUE(connected && selected);
    const auto maximum = [this] {
        return translatorCast<IntegerTranslator>(map->findProperty("/Wifi/SelectionIndex"))->maximum();
    };
    // The highest row is one less than the row count, but never below 0. An empty list and a list
    // of one both give 0, and three rows give 2.
    EXPECT_EQ(maximum(), 0) << "no networks";
    EXPECT_EQ(wifi->indexOfActiveWifi(), -1);
    EXPECT_EQ(wifi->serviceRole(), 257);

    // Scans made before this point do not matter, so the checks compare with this starting value.
    const int scansBefore = model.scans();
    NetworkService* joined = service("/net/joined", false, true);
    model.insertService(0, service("/net/a", false));
    model.insertService(1, joined);
    model.insertService(2, service("/net/b", false));
    EXPECT_EQ(model.scans(), scansBefore) << "a growing list is not scanned";
    EXPECT_EQ(connected->rowCount(), 1);
    EXPECT_EQ(connected->index(0, 0).data(TechnologyModel::ServiceRole).value<QObject*>(), joined);
    EXPECT_EQ(maximum(), 2);
    EXPECT_EQ(wifi->indexOfActiveWifi(), 1);

    // The selected list shows the row of "SelectionIndex" alone.
    translatorCast<IntegerTranslator>(map->findProperty("/Wifi/SelectionIndex"))->setUnnormalized(2);
    ASSERT_EQ(selected->rowCount(), 1);
    EXPECT_EQ(selected->index(0, 0).data(TechnologyModel::ServiceRole).value<QObject*>(), model.get(2));

    // Down to the connected network alone: one scan, at the last removal only.
    model.removeService(2);
    EXPECT_EQ(model.scans(), scansBefore);
    model.removeService(0);
    EXPECT_EQ(model.scans(), scansBefore + 1);
    EXPECT_EQ(maximum(), 0);

    // A network joined later shows in the connected list at once.
    NetworkService* later = service("/net/later", false);
    model.insertService(1, later);
    // No row is inserted or removed here. The reported state alone has to bring the network into
    // the connected list, next to the one already there.
    later->report({{QStringLiteral("State"), QStringLiteral("ready")}});
    EXPECT_EQ(connected->rowCount(), 2);
}

} // namespace
