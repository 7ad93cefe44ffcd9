// The network's views as a DJ reaches them: a network's details from the Wi-Fi list, the
// streaming view's lists and dialogs, the remote deck picker and the network view.

#include "gui/tests/SkinTestSupport.h"

#include "core/statetree/StringTranslator.h"
#include "gui/application/WifiController.h"
#include "gui/scriptroot/TesselScriptRoot.h"
#include "network/exchange/Host.h"
#include "network/tests/DiscoveryTestSupport.h"
#include "translators/IntegerTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringListModel>

#include <memory>

#include <gtest/gtest.h>

namespace {

using skintest::SkinHarness;

// The skin's complaints while these views are on screen: a DJ sees nothing of them.
QStringList* collected = nullptr;
// Qt's message handler is a bare function pointer with no user data, so the handler to pass
// messages on to is kept at file scope, next to the list to fill.
QtMessageHandler previousHandler = nullptr;

// Called for each Qt message between SetUp and TearDown. The message text is searched, not the
// context's file, as a QML warning carries its document's URL in its text; the directory in that
// URL picks out the four views tested here.
void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Debug and info messages are left out and a null list collects nothing. A warning that names
    // a document under "/Streaming/" is kept; one from a directory not listed goes to the previous
    // handler alone.
    if (collected && type != QtDebugMsg && type != QtInfoMsg
        && (message.contains(QLatin1String("/WifiSelect/")) || message.contains(QLatin1String("/Streaming/"))
            || message.contains(QLatin1String("/RemoteDeckPicker/")) || message.contains(QLatin1String("/HalcyonConnect/"))))
        collected->append(message);
    // Collected or not, a message goes on, so the test log still shows it. The check for null
    // covers a message that arrives after the handler is installed but before SetUp has stored the
    // previous one.
    if (previousHandler)
        previousHandler(type, context, message);
}

// A network as the connection manager describes it, with the fields its service object offers.
class TestService : public NetworkService
{
    Q_OBJECT
    Q_PROPERTY(QString name MEMBER m_name CONSTANT)
    Q_PROPERTY(int strength MEMBER m_strength CONSTANT)
    Q_PROPERTY(QStringList security MEMBER m_security CONSTANT)
    Q_PROPERTY(QVariantMap ipv4 MEMBER m_ipv4 CONSTANT)
    Q_PROPERTY(QStringList nameservers MEMBER m_nameservers CONSTANT)
public:
    // The properties are CONSTANT members without a change signal, so fill the remaining fields
    // before a view reads the service; later changes to them reach no binding. Path, name and
    // strength come in here, the others keep their defaults until a test sets them.
    TestService(const QString& path, const QString& name, int strength) : NetworkService(path), m_name(name), m_strength(strength) {}

    QString m_name;
    int m_strength;
    QStringList m_security{QStringLiteral("psk")};
    // Keyed by "Address" and "Netmask" where a test fills it. Left empty, it stands for a network
    // whose address is unknown.
    QVariantMap m_ipv4;
    QStringList m_nameservers;
};

// The Wi-Fi controller over an adapter: its technology and model, and the disconnect request.
class TestWifi : public WifiController
{
    Q_OBJECT
    Q_PROPERTY(QObject* wifiTechnology READ wifiTechnology CONSTANT)
public:
    using WifiController::WifiController;
    // A bare QObject owned by this controller: it gives the skin something that is not null to
    // hold, but has no properties of a real technology.
    QObject* wifiTechnology() { return &technology; }
    Q_INVOKABLE QObject* getModel() const { return model(); }
    // Counts the request and changes nothing else, so a service set connected by the test stays
    // connected afterwards. The name hides QObject::disconnect for calls made through this class.
    Q_INVOKABLE void disconnect() { ++disconnects; }

    QObject technology;
    int disconnects = 0;
};

// A streaming service's provider: what its login is handed.
class TestProvider : public QObject
{
    Q_OBJECT
public:
    // Records the call and reports neither success nor failure, so the test itself has to emit the
    // progress that follows a login.
    Q_INVOKABLE void login(const QString& user, const QString& password)
    {
        // Both values go into one string, so a single comparison checks them and their order: user
        // "dj" with password "x7" becomes "dj:x7".
        logins.append(user + QLatin1Char(':') + password);
    }
    QStringList logins;
};

// The streaming providers' controller, as far as the streaming view talks to it.
class TestProviders : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* model READ model CONSTANT)
    Q_PROPERTY(QString activeProviderName MEMBER active NOTIFY activeProviderChanged)
public:
    // One service makes its row number 0, which is where streamingService0 and
    // streamingAddAccount0 in the tests come from.
    TestProviders() : services(QStringList{QStringLiteral("CloudBeats")}) {}
    QObject* model() { return &services; }
    // Any other name gives null, and so does the empty name that is active before a service is
    // chosen.
    Q_INVOKABLE QObject* getProvider(const QString& name) { return name == QLatin1String("CloudBeats") ? &provider : nullptr; }
    Q_INVOKABLE void setActiveProvider(const QString& name)
    {
        // Stored before the signal goes out, since a binding on activeProviderName reads the
        // member again as soon as it is notified.
        active = name;
        emit activeProviderChanged(name);
    }
    Q_INVOKABLE void showAddAccountDialog(const QString& name) { emit showLoginDialog(name); }
    // Notes the key and emits no dismissStreamingModal, so when the modal disappears after CANCEL,
    // the view has closed it by itself.
    Q_INVOKABLE void streamingModalCancelled(const QString& key) { cancelled.append(key); }
    // The dialog is asked for under the name last given to setActiveProvider.
    Q_INVOKABLE void showUtilityDialog() { emit showUtility(active); }
    Q_INVOKABLE void cancelPairing() { ++pairingsCancelled; }
    // The flag is the caller's word on whether a track is loaded; it is kept as given and no
    // logout takes place.
    Q_INVOKABLE void displayLogout(bool trackLoaded) { logouts.append(trackLoaded); }

    QStringListModel services;
    TestProvider provider;
    QString active;
    QStringList cancelled;
    QList<bool> logouts;
    int pairingsCancelled = 0;

signals:
    // The class emits showUtility, activeProviderChanged and showLoginDialog itself. The others
    // are emitted from the test body, which works because Qt's signals are public. QML handlers
    // can refer to the parameters by name, so renaming one here may break a handler.
    void showUtility(QString providerName);
    void showPairingDialog(QString providerName, QString activationLink);
    void pairingCode(QString code);
    void pairingCountdown(int timeLeft);
    void activeProviderChanged(QString name);
    void showLoginDialog(QString providerName);
    // The key ties a modal to its end: a dismissStreamingModal with a different key has to leave
    // this one on screen.
    void showStreamingModal(QString key, QString caption, QString subText);
    void dismissStreamingModal(QString key);
};

// Holds the warnings of one test and the helpers that act as the DJ's finger. googletest builds a
// new fixture for each test, so the list starts empty. A harness is a local of the test body and
// is gone before TearDown, so the handler outlives the skin. Each test ends by expecting the list
// to be empty.
class SkinNetwork : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list is in place before the handler is installed, so the first message already has
        // somewhere to go.
        collected = &warnings;
        previousHandler = qInstallMessageHandler(collectWarnings);
    }
    void TearDown() override
    {
        // The handler goes first and the pointer after it, because the list it points to dies with
        // the fixture and a later message must not reach it.
        qInstallMessageHandler(previousHandler);
        collected = nullptr;
    }

    // An item that does not exist and an item with no text both give the empty string, so a test
    // that expects empty text should hold the item itself or check it separately. The text is read
    // whether or not the item is on screen.
    static QString text(SkinHarness& skin, const QString& name)
    {
        QQuickItem* item = skin.item(name);
        return item ? item->property("text").toString() : QString();
    }
    // The shown one of several items of that name (a keyboard's rows each have their shift).
    static QQuickItem* shown(QQuickItem* item, const QString& name)
    {
        // isVisible is false as soon as an ancestor is hidden, so a hidden branch can be dropped
        // here without looking at its children.
        if (!item || !item->isVisible())
            return nullptr;
        if (item->objectName() == name)
            return item;
        // Depth first, in the order of childItems: with several visible items of that name, the
        // first one met is returned.
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = shown(child, name))
                return found;
        return nullptr;
    }
    // Taps one key per character, found by its object name: "dj" taps keyboardKey_d and then
    // keyboardKey_j. No shift or layout key is pressed, so each character needs a key on the
    // layout in view. The assertion inside returns from this helper alone, which is why callers
    // wrap it in ASSERT_NO_FATAL_FAILURE.
    static void type(SkinHarness& skin, const QString& characters)
    {
        for (const QChar c : characters) {
            const QString name = QStringLiteral("keyboardKey_") + c;
            // The keyboard may still be on its way in, so the key gets up to three seconds to
            // show.
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown(skin.gui->rootObject(), name) != nullptr; }, 3000))
                << name.toStdString();
            QQuickItem* key = shown(skin.gui->rootObject(), name);
            // Touch points are given in window coordinates, so the key's centre is mapped to the
            // scene first.
            const QPoint point = key->mapToScene(QPointF(key->width() / 2, key->height() / 2)).toPoint();
            // Each touchEvent sequence is sent when its temporary ends with the statement, so
            // press and release arrive as two events, as from a finger.
            QTest::touchEvent(skin.gui.get(), skin.touch).press(0, point, skin.gui.get());
            QTest::touchEvent(skin.gui.get(), skin.touch).release(0, point, skin.gui.get());
        }
    }
    // A finger's upward strokes over the preferences' page until the item is inside it.
    static void scrollIntoPage(SkinHarness& skin, const QString& name)
    {
        QQuickItem* page = skin.item(QStringLiteral("preferencesPage"));
        ASSERT_NE(page, nullptr);
        // Measured once: a stroke moves the page's content, while the page itself stays where it
        // is.
        const QRectF pageRect = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
        for (int stroke = 0; stroke < 10; ++stroke) {
            QQuickItem* item = skin.item(name);
            ASSERT_NE(item, nullptr) << name.toStdString();
            // The whole item has to lie inside the page, not just an edge of it, so that a tap at
            // its centre lands on it. The check precedes each stroke, so an item already in view
            // causes no scrolling.
            if (pageRect.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))))
                return;
            // The stroke begins 150 pixels below the page's centre and ends 150 above it, after
            // ten steps of 30.
            const QPoint from = pageRect.center().toPoint() + QPoint(0, 150);
            QTest::touchEvent(skin.gui.get(), skin.touch).press(0, from, skin.gui.get());
            for (int step = 1; step <= 10; ++step) {
                // A wait of about a frame between moves lets the page follow the finger instead of
                // seeing one jump.
                QTest::qWait(16);
                QTest::touchEvent(skin.gui.get(), skin.touch).move(0, from - QPoint(0, 30 * step), skin.gui.get());
            }
            // The finger rests before it lifts, so the stroke ends as a drag and is less likely to
            // send the page on with a flick.
            QTest::qWait(200);
            QTest::touchEvent(skin.gui.get(), skin.touch).release(0, from - QPoint(0, 300), skin.gui.get());
            // The item's position counts only once the page is still; measured during movement, it
            // could be elsewhere by the time of the tap.
            ASSERT_TRUE(QTest::qWaitFor([page] { return !page->property("moving").toBool(); }, 3000));
        }
        FAIL() << name.toStdString() << " never came into the page";
    }
    // Walks from the start screen to the Wi-Fi list. The source menu is closed first, and the
    // entry is scrolled into the page before the tap, which needs it on screen. As in the other
    // helpers, a failed assertion ends just this function, so callers need
    // ASSERT_NO_FATAL_FAILURE.
    static void openWifiView(SkinHarness& skin)
    {
        skin.tap(QStringLiteral("closeSourceMenu"));
        skin.tap(QStringLiteral("preferencesButton"));
        skin.tap(QStringLiteral("preferencesTabUtility"));
        ASSERT_NO_FATAL_FAILURE(scrollIntoPage(skin, QStringLiteral("wifiEntryButton")));
        skin.tap(QStringLiteral("wifiEntryButton"));
        ASSERT_TRUE(skin.visible(QStringLiteral("wifiSelect")));
    }

    // What collected points to while a test runs.
    QStringList warnings;
};

// Two services in a real TechnologyModel stand behind a TestWifi. The test follows what each tap
// changes in three places: the dialog's texts, the state map under /Client/Wifi, and the service
// or controller itself.
TEST_F(SkinNetwork, ANetworksDetailsOpenFromItsRowAndItsButtonsReachTheController)
{
    SkinHarness skin;
    auto model = std::make_unique<TechnologyModel>();
    auto* home = new TestService(QStringLiteral("/net/home"), QStringLiteral("Home"), 40);
    auto* studio = new TestService(QStringLiteral("/net/studio"), QStringLiteral("Studio"), 72);
    // Filled in before the service joins the model, as these properties have no change signal. The
    // Home service gets no address at all.
    studio->m_ipv4 = {{QStringLiteral("Address"), QStringLiteral("127.0.0.2")}, {QStringLiteral("Netmask"), QStringLiteral("255.0.0.0")}};
    studio->m_nameservers = QStringList{QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4")};
    model->insertService(0, home);
    model->insertService(1, studio);
    auto wifi = vey::makeRefcounted<TestWifi>(skin.client.get(), skin.map, model.get());
    skin.load();
    // Passed as a raw pointer, so the script root has to let go of it before the local reference
    // ends; the last lines of this test do that.
    skin.gui->scriptRoot()->setWifiController(wifi.get());
    ASSERT_NO_FATAL_FAILURE(openWifiView(skin));
    // Rows are named after their index in the model: Home is wifiNetwork0, Studio wifiNetwork1.
    ASSERT_TRUE(skin.visible(QStringLiteral("wifiNetwork1")));
    EXPECT_FALSE(skin.visible(QStringLiteral("wifiInformationDialog")));

    // INFO of the second row selects it and shows its details; unknown ones show a dash.
    skin.tap(QStringLiteral("wifiNetwork1Info"));
    ASSERT_TRUE(skin.visible(QStringLiteral("wifiInformationDialog")));
    // The selection is written to the state map as the row's index, so 1 stands for Studio.
    EXPECT_EQ(skin.text(QStringLiteral("/Client/Wifi/SelectionIndex")), QStringLiteral("1"));
    EXPECT_EQ(text(skin, QStringLiteral("wifiInformationName")), QStringLiteral("Studio"));
    EXPECT_EQ(text(skin, QStringLiteral("wifiInformationState")), QStringLiteral("Not connected"));
    EXPECT_EQ(text(skin, QStringLiteral("wifiInformationStrength")), QStringLiteral("72 %"));
    EXPECT_EQ(text(skin, QStringLiteral("wifiInformationAddress")), QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(skin.visible(QStringLiteral("wifiInformationConnect")));
    EXPECT_FALSE(skin.visible(QStringLiteral("wifiInformationDisconnect")));

    // Joining on its own is the service's own setting.
    EXPECT_FALSE(studio->autoConnect());
    // One tap has to show in two places: the service's own flag, and the button's text, which
    // reads ON afterwards.
    skin.tap(QStringLiteral("wifiInformationAutoConnect"));
    EXPECT_TRUE(studio->autoConnect());
    EXPECT_EQ(text(skin, QStringLiteral("wifiInformationAutoConnect")), QStringLiteral("ON"));

    // A connected network offers to leave it instead.
    studio->setConnected(true);
    // The dialog stayed open through the change, so its text has to follow the service without
    // being opened again.
    EXPECT_EQ(text(skin, QStringLiteral("wifiInformationState")), QStringLiteral("Connected"));
    ASSERT_TRUE(skin.visible(QStringLiteral("wifiInformationDisconnect")));
    skin.tap(QStringLiteral("wifiInformationDisconnect"));
    // Exactly one request for one tap. TestWifi only counts it, so the service still says it is
    // connected.
    EXPECT_EQ(wifi->disconnects, 1);

    skin.tap(QStringLiteral("closeWifiInformation"));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/Client/Wifi/ShowWifiInformationDialog")));
    EXPECT_FALSE(skin.visible(QStringLiteral("wifiInformationDialog")));
    EXPECT_TRUE(skin.visible(QStringLiteral("wifiSelect")));

    // Closing the Wi-Fi view puts the details away with it.
    skin.tap(QStringLiteral("wifiNetwork0Info"));
    // Opened again on the other row, the dialog has to show Home and nothing left over from
    // Studio.
    ASSERT_TRUE(skin.visible(QStringLiteral("wifiInformationDialog")));
    EXPECT_EQ(text(skin, QStringLiteral("wifiInformationName")), QStringLiteral("Home"));
    // Triggers the state map's own close action instead of a button, so both the view and the flag
    // of its dialog have to react to it.
    translatorCast<ActionTriggerTranslator>(skin.map->findProperty(QStringLiteral("/GUI/CloseDialogs")))->trigger();
    EXPECT_FALSE(skin.visible(QStringLiteral("wifiSelect")));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/Client/Wifi/ShowWifiInformationDialog")));
    // The skin lets go of the controller before it is detached and before the locals are
    // destroyed, which happens in reverse order: controller, model, harness.
    skin.gui->scriptRoot()->setWifiController(nullptr);
    wifi->detach(true);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// No network is given to load here, so the view has neither mixer nor players, and the mixer's
// line depends on a single property of the state map.
TEST_F(SkinNetwork, TheNetworkViewOpensFromTheWifiViewAndShowsTheMixer)
{
    SkinHarness skin;
    // Created before load so that the skin finds it when its bindings are set up. An empty
    // identifier means no mixer.
    skin.map->createProperty(QByteArray("/Client/HalcyonConnect/MixerUuid"), StateValue::makeEmptyString(), true);
    skin.load();
    ASSERT_NO_FATAL_FAILURE(openWifiView(skin));
    skin.tap(QStringLiteral("wifiConnectViewButton"));
    ASSERT_TRUE(skin.visible(QStringLiteral("halcyonConnect")));
    EXPECT_EQ(text(skin, QStringLiteral("halcyonConnectMixer")), QStringLiteral("No network mixer found"));
    // This text is for a player without a network. With a network but nobody else on it, the view
    // says "No other player on the network" instead, as a later test checks.
    EXPECT_EQ(text(skin, QStringLiteral("halcyonConnectEmpty")), QStringLiteral("This player is not on a network"));

    // The mixer appears on the network.
    const QString mixer = QStringLiteral("{6d1c2f1e-0000-4000-8000-00000000aa01}");
    // Setting the identifier is all it takes: the open view has to replace its text with one that
    // contains it.
    skin.setText("/Client/HalcyonConnect/MixerUuid", mixer);
    EXPECT_EQ(text(skin, QStringLiteral("halcyonConnectMixer")), QStringLiteral("Network mixer connected (%1)").arg(mixer));

    skin.tap(QStringLiteral("closeHalcyonConnect"));
    EXPECT_FALSE(skin.visible(QStringLiteral("halcyonConnect")));
    EXPECT_TRUE(skin.visible(QStringLiteral("wifiSelect")));
    // Gone with the Wi-Fi view that opened it.
    skin.tap(QStringLiteral("wifiConnectViewButton"));
    ASSERT_TRUE(skin.visible(QStringLiteral("halcyonConnect")));
    // The network view is open on top of the Wi-Fi view, and the one action has to close both.
    translatorCast<ActionTriggerTranslator>(skin.map->findProperty(QStringLiteral("/GUI/CloseDialogs")))->trigger();
    EXPECT_FALSE(skin.visible(QStringLiteral("halcyonConnect")));
    EXPECT_FALSE(skin.visible(QStringLiteral("wifiSelect")));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// The test plays the engine's part: it sets the context, raises the flag that shows the picker,
// reads the answer and lowers the flag again. The asking deck is the active one, deck 1, of three.
TEST_F(SkinNetwork, ThePickerAnswersWithThePlayerAndTheDeckTapped)
{
    SkinHarness skin;
    skin.setText("/Configuration/NumberOfDecks", QStringLiteral("3"));
    // This player's own identifier, which the answer must carry when one of its own decks is
    // picked.
    const QString self = QStringLiteral("{0b0e5f3a-0000-4000-8000-000000000001}");
    skin.map->createProperty(QByteArray("/Network/NetworkId"), StateValue::makeString(self), false);
    const char* const context = "/Client/Librarian/DevicesController/RemoteDeckPickerContext";
    const char* const answer = "/Client/Librarian/DevicesController/RemoteDeckPickerInformation";
    // The context ranges from 0 to 2 and starts at 0. The titles expected below show two of its
    // values: 1 asks for an instant double, 2 for a key sync.
    skin.map->createProperty(QByteArray(context), StateValue::makeIntegerWithDefault(0, 0, 2), true);
    skin.map->createProperty(QByteArray(answer), StateValue::makeEmptyString(), true);
    // The harness may have this property already, so it is created only if it cannot be found.
    if (!skin.map->findProperty(QStringLiteral("/GUI/Decks/Deck/ActiveDeck")))
        skin.map->createProperty(QByteArray("/GUI/Decks/Deck/ActiveDeck"), StateValue::makeString(QStringLiteral("1")), true);
    // Deck 2 has an analysed track; deck 3 a track still being analysed.
    for (int deck = 2; deck <= 3; ++deck) {
        const QString base = QStringLiteral("/Engine/Deck%1/Track/").arg(deck);
        // On for deck 2 and Off for deck 3, so the picker has one deck that can answer and one
        // that cannot.
        skin.map->createProperty((base + QStringLiteral("SongAnalyzed")).toUtf8(),
                                 deck == 2 ? StateValue::makeTwoStateValueOn("Off", "On")
                                           : StateValue::makeTwoStateValue("Off", "On", false),
                                 true);
        skin.map->createProperty((base + QStringLiteral("SongName")).toUtf8(),
                                 StateValue::makeString(deck == 2 ? QStringLiteral("Night Drive") : QStringLiteral("Raw Cut")), true);
    }
    skin.load();
    skin.tap(QStringLiteral("closeSourceMenu"));
    skin.setText("/GUI/Decks/Deck/ActiveDeck", QStringLiteral("1"));
    const auto setContext = [&](int value) {
        translatorCast<IntegerTranslator>(skin.map->findProperty(QLatin1String(context)))->setUnnormalized(value);
    };
    EXPECT_FALSE(skin.visible(QStringLiteral("remoteDeckPicker")));

    // The engine's key sync on deck 1 found more than one deck to take from.
    setContext(2);
    // The context is set before the flag is raised, so the picker opens with the title for the
    // right question.
    skin.setOn(QStringLiteral("/GUI/ShowRemoteDeckPicker"), true);
    ASSERT_TRUE(skin.visible(QStringLiteral("remoteDeckPicker")));
    EXPECT_EQ(text(skin, QStringLiteral("remoteDeckPickerTitle")), QStringLiteral("Key sync: pick the deck whose key to take"));
    // The asking deck is not offered.
    EXPECT_FALSE(skin.visible(QStringLiteral("remoteDeckPickerLocalDeck1")));
    ASSERT_TRUE(skin.visible(QStringLiteral("remoteDeckPickerLocalDeck2")));
    ASSERT_TRUE(skin.visible(QStringLiteral("remoteDeckPickerLocalDeck3")));

    // A deck whose track is not analysed answers nothing.
    skin.tap(QStringLiteral("remoteDeckPickerLocalDeck3"));
    // The picker also stays open after this tap, or the next one would find no deck to hit.
    EXPECT_EQ(skin.text(answer), QString());
    skin.tap(QStringLiteral("remoteDeckPickerLocalDeck2"));
    // The answer is a JSON object in a text property, with the player's identifier and the deck's
    // number.
    const QJsonObject picked = QJsonDocument::fromJson(skin.text(answer).toUtf8()).object();
    EXPECT_EQ(picked.value(QStringLiteral("uuid")).toString(), self);
    // Decks count from 1, so deck 2 gives 2. A missing or non-numeric field gives the fallback -1,
    // which cannot pass for a deck.
    EXPECT_EQ(picked.value(QStringLiteral("deckIndex")).toInt(-1), 2);

    // The engine closes it once it took the answer; CANCEL closes it without one.
    translatorCast<StringTranslator>(skin.map->findProperty(QLatin1String(answer)))->setString(QString());
    // With the answer emptied and the flag lowered by hand, as the engine would do, the second
    // round starts without the first one's answer.
    skin.setOn(QStringLiteral("/GUI/ShowRemoteDeckPicker"), false);
    EXPECT_FALSE(skin.visible(QStringLiteral("remoteDeckPicker")));
    setContext(1);
    skin.setOn(QStringLiteral("/GUI/ShowRemoteDeckPicker"), true);
    EXPECT_EQ(text(skin, QStringLiteral("remoteDeckPickerTitle")), QStringLiteral("Instant double: pick the deck to copy"));
    skin.tap(QStringLiteral("cancelRemoteDeckPicker"));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/GUI/ShowRemoteDeckPicker")));
    EXPECT_FALSE(skin.visible(QStringLiteral("remoteDeckPicker")));
    // Holds because the first answer was emptied above; anything here now would have to come from
    // the cancelled round.
    EXPECT_EQ(skin.text(answer), QString());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

namespace {

// The exchange's players, announced on the test's thread as the exchange thread's relay would.
class TestNetwork : public veyNetworkExchange::AbstractNetwork
{
public:
    explicit TestNetwork(const vey::refptr<FakeDiscoverer>& discoverer) : m_discoverer(discoverer) {}
    // Nothing to start: players come in through greet, without sockets or a second thread.
    void start() override {}
    quint16 port() const override { return 0; }
    QList<vey::refptr<veyNetworkExchange::Host>> hosts() const override { return m_hosts; }
    // Code that asks which thread the network lives on gets the caller's own, so its signals reach
    // the skin on the test's thread.
    QThread* thread() const override { return QThread::currentThread(); }
    vey::WeakRef<veyDiscoverer::AbstractDiscoverer> discoverer() const override
    {
        // A weak reference, so this class's m_discoverer is what keeps the discoverer alive for
        // its users.
        return vey::WeakRef<veyDiscoverer::AbstractDiscoverer>(m_discoverer);
    }
    // A player greets and the exchange takes it; it has not answered yet.
    vey::refptr<veyNetworkExchange::Host> greet(int n, const QString& name)
    {
        m_discoverer->controller.addHost(uuidFor(n), QHostAddress(quint32(0x7f000000 + n)), name, 9, "QM25",
                                         "1.0");
        // The new entry is looked up by its uuid, so its place in the controller's list does not
        // matter.
        for (const vey::refptr<veyDiscoverer::Host>& heard : m_discoverer->controller.hosts())
            if (heard->uuid() == uuidFor(n)) {
                auto host = vey::makeRefcounted<veyNetworkExchange::Host>(heard, m_discoverer->uuid());
                // Added before the signal goes out, so a receiver that calls hosts() already finds
                // the newcomer there.
                m_hosts << host;
                emit hostAdded(host);
                return host;
            }
        // Null when the controller's list does not hold the player after addHost, in which case
        // nothing is announced.
        return {};
    }

private:
    vey::refptr<FakeDiscoverer> m_discoverer;
    QList<vey::refptr<veyNetworkExchange::Host>> m_hosts;
};

} // namespace

// Players appear one by one, all but the first made up and never answering: the network view
// and the deck picker keep the rows they show as each newcomer is added, and nothing of a
// player that never answered is mirrored here; the one that answers is asked for its decks.
TEST_F(SkinNetwork, NewPlayersKeepTheRowsShownAndOnlyAnsweringOnesAreMirrored)
{
    // Rows are compared by object identity, since a row built anew would look the same on screen.
    // The property paths under /RemoteState/ tell which players are mirrored.
    SkinHarness skin;
    skin.map->createProperty(QByteArray("/Client/HalcyonConnect/MixerUuid"), StateValue::makeEmptyString(),
                             true);
    auto network = vey::makeRefcounted<TestNetwork>(vey::makeRefcounted<FakeDiscoverer>());
    // The network is handed over at load, which is why the empty view below speaks of other
    // players and not of a missing network.
    skin.load(TesselGUIServices(), network);
    ASSERT_NO_FATAL_FAILURE(openWifiView(skin));
    skin.tap(QStringLiteral("wifiConnectViewButton"));
    ASSERT_TRUE(skin.visible(QStringLiteral("halcyonConnect")));
    EXPECT_EQ(text(skin, QStringLiteral("halcyonConnectEmpty")),
              QStringLiteral("No other player on the network"));

    // Kept because this is the player that will answer near the end of the test.
    const vey::refptr<veyNetworkExchange::Host> booth = network->greet(1, QStringLiteral("Booth"));
    // The row need not be there as soon as greet returns, so the test waits for it.
    ASSERT_TRUE(skintest::waitFor([&] { return skin.visible(QStringLiteral("halcyonConnectPlayer0")); }));
    // A QPointer turns null when its item is deleted. A plain pointer could match by chance if a
    // new row were allocated at the same address.
    const QPointer<QQuickItem> shown = skin.item(QStringLiteral("halcyonConnectPlayer0"));
    // The picker is not open, but its rows exist already, so the same check covers it.
    const QPointer<QQuickItem> offered = skin.item(QStringLiteral("remoteDeckPickerPlayer0"));
    ASSERT_TRUE(shown && offered);
    // Booth is number 1, so counting up to and including MaxHosts fills the list exactly. The
    // number is padded to two digits: player 2 is "Fake 02".
    for (int n = 2; n <= veyDiscoverer::HostController::MaxHosts; ++n)
        network->greet(n, QStringLiteral("Fake %1").arg(n, 2, 10, QLatin1Char('0')));
    // Rows count from 0, so the last of MaxHosts players has the index MaxHosts - 1. Once it
    // exists, the earlier newcomers have been handled too.
    const QString last =
        QStringLiteral("remoteDeckPickerPlayer%1").arg(veyDiscoverer::HostController::MaxHosts - 1);
    ASSERT_TRUE(skintest::waitFor([&] { return skin.item(last) != nullptr; }));
    // Deletes now what was left to deleteLater. A row that had been replaced would otherwise still
    // be alive, and its QPointer would not be null yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown.data(), skin.item(QStringLiteral("halcyonConnectPlayer0")))
        << "the row shown was built again";
    EXPECT_EQ(offered.data(), skin.item(QStringLiteral("remoteDeckPickerPlayer0")));
    // Collects the paths afresh on each call, so it can serve both as the check for none and as
    // the condition waited on below.
    const auto mirrored = [&] {
        QStringList paths;
        for (const QByteArray& path : skin.map->propertyPaths())
            if (path.startsWith("/RemoteState/"))
                paths << QString::fromUtf8(path);
        return paths;
    };
    EXPECT_EQ(mirrored().join(QLatin1Char(' ')).toStdString(), "") << "no player answered";

    // Marks Booth as having answered, the one change between the check for no paths and the check
    // for one.
    booth->setConnected(true);
    const QString deckCount = QStringLiteral("/RemoteState/%1/RemoteProperties/Engine/DeckCount")
                                  .arg(booth->peerIdentifier().toString());
    // The comparison is with the whole list: the deck count of Booth has to be there, and no path
    // of the other players or of anything else.
    EXPECT_TRUE(skintest::waitFor([&] { return mirrored() == QStringList{deckCount}; }))
        << mirrored().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// The view keeps whatever it has without a controller set by the test, and each page has to give
// the reason for being empty in the same words.
TEST_F(SkinNetwork, StreamingListsSayWhyTheyAreEmptyWithoutAService)
{
    SkinHarness skin;
    skin.load();
    skin.tap(QStringLiteral("streamingSource"));
    ASSERT_TRUE(skin.visible(QStringLiteral("streamingView")));
    const QString none = QStringLiteral("No streaming service is available on this player");
    // Pairs each tab with the item that carries its message; the search tab shows its message in
    // the track list.
    const struct
    {
        const char* tab;
        const char* empty;
    } pages[] = {{"streamingTabPlaylists", "streamingPlaylistsEmpty"},
                 {"streamingTabFilters", "streamingFilterEmpty"},
                 {"streamingTabSearch", "streamingTracksEmpty"}};
    for (const auto& page : pages) {
        skin.tap(QLatin1String(page.tab));
        EXPECT_TRUE(skin.visible(QLatin1String(page.empty))) << page.tab;
        EXPECT_EQ(text(skin, QLatin1String(page.empty)), none) << page.tab;
    }
    // Relies on the search tab being the last in the table, as the loop leaves that page open.
    EXPECT_TRUE(skin.visible(QStringLiteral("streamingSearchField")));
    // With no service there is no account to open. In the login test, which has an active service,
    // the same button is tapped.
    EXPECT_FALSE(skin.item(QStringLiteral("streamingAccountButton"))->isEnabled());
    skin.tap(QStringLiteral("streamingServicesButton"));
    ASSERT_TRUE(skin.visible(QStringLiteral("streamingUtilitySelectorDialog")));
    EXPECT_EQ(text(skin, QStringLiteral("streamingSelectorEmpty")), none);
    skin.tap(QStringLiteral("closeStreamingSelector"));
    EXPECT_FALSE(skin.visible(QStringLiteral("streamingUtilitySelectorDialog")));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// One harness goes through the whole life of an account: choosing the service, login, progress, a
// cancelled login, pairing and logout. The steps build on each other; the account button at the
// end needs the service chosen at the start.
TEST_F(SkinNetwork, AStreamingLoginIsTypedByTouchHandedToTheServiceAndForgotten)
{
    SkinHarness skin;
    skin.load();
    skin.tap(QStringLiteral("streamingSource"));
    QQuickItem* view = skin.item(QStringLiteral("streamingView"));
    ASSERT_TRUE(view && view->isVisible());
    TestProviders providers;
    // The test's controller takes the place of the view's own through its property. Wrapped as
    // QObject*, it can be used from QML by its properties, invokables and signals.
    view->setProperty("providers", QVariant::fromValue<QObject*>(&providers));
    EXPECT_FALSE(skin.visible(QStringLiteral("streamingNoSourceAvailable")));

    // The service is chosen from the list and an account added to it.
    skin.tap(QStringLiteral("streamingServicesButton"));
    ASSERT_TRUE(skin.visible(QStringLiteral("streamingService0")));
    skin.tap(QStringLiteral("streamingService0"));
    EXPECT_EQ(providers.active, QStringLiteral("CloudBeats"));
    EXPECT_FALSE(skin.visible(QStringLiteral("streamingUtilitySelectorDialog")));
    // Choosing a service closed the list, so it is opened again to reach the button that adds an
    // account.
    skin.tap(QStringLiteral("streamingServicesButton"));
    skin.tap(QStringLiteral("streamingAddAccount0"));
    ASSERT_TRUE(skin.visible(QStringLiteral("streamingLoginDialog")));
    EXPECT_FALSE(skin.visible(QStringLiteral("streamingUtilitySelectorDialog")));
    // The keyboard comes up by itself for the first field, possibly a little later than the
    // dialog.
    ASSERT_TRUE(QTest::qWaitFor([&skin] { return skin.visible(QStringLiteral("keyboard")); }, 3000));
    EXPECT_FALSE(skin.item(QStringLiteral("streamingLoginButton"))->isEnabled());

    // The user name first, ENTER goes on to the password, which shows as dots.
    ASSERT_NO_FATAL_FAILURE(type(skin, QStringLiteral("dj")));
    // If ENTER failed to move on, "x7" would land in the user field and the comparisons below
    // would tell.
    skin.tap(QStringLiteral("keyboardEnter"));
    ASSERT_NO_FATAL_FAILURE(type(skin, QStringLiteral("x7")));
    // Both items are kept, as their texts are read again after the dialog has closed.
    QQuickItem* user = skin.item(QStringLiteral("streamingUserField"));
    QQuickItem* password = skin.item(QStringLiteral("streamingPasswordField"));
    EXPECT_EQ(user->property("text").toString(), QStringLiteral("dj"));
    EXPECT_EQ(password->property("text").toString(), QStringLiteral("x7"));
    // The text property holds what was typed, while displayText is what the field draws; the two
    // have to differ for a password.
    EXPECT_NE(password->property("displayText").toString(), QStringLiteral("x7"));
    skin.tap(QStringLiteral("streamingLoginButton"));
    EXPECT_EQ(providers.provider.logins, QStringList{QStringLiteral("dj:x7")});
    EXPECT_FALSE(skin.visible(QStringLiteral("streamingLoginDialog")));
    // Hiding the dialog is not enough: neither value may remain in its field once the service has
    // been handed them.
    EXPECT_EQ(password->property("text").toString(), QString());
    EXPECT_EQ(user->property("text").toString(), QString());
    EXPECT_FALSE(skin.visible(QStringLiteral("keyboard")));

    // The login's progress, keyed: another key's end leaves it up; CANCEL tells the controller.
    emit providers.showStreamingModal(QStringLiteral("login:CloudBeats"), QStringLiteral("Connecting to CloudBeats"),
                                      QStringLiteral("Logging in"));
    ASSERT_TRUE(skin.visible(QStringLiteral("streamingModal")));
    EXPECT_EQ(text(skin, QStringLiteral("streamingModalCaption")), QStringLiteral("Connecting to CloudBeats"));
    // The same service but a different key, so matching on the service's name alone would wrongly
    // close the modal.
    emit providers.dismissStreamingModal(QStringLiteral("networkcheck:CloudBeats"));
    EXPECT_TRUE(skin.visible(QStringLiteral("streamingModal")));
    skin.tap(QStringLiteral("cancelStreamingModal"));
    EXPECT_EQ(providers.cancelled, QStringList{QStringLiteral("login:CloudBeats")});
    EXPECT_FALSE(skin.visible(QStringLiteral("streamingModal")));
    // Second round, with no text below the caption: this time the matching key ends it and nobody
    // taps CANCEL.
    emit providers.showStreamingModal(QStringLiteral("login:CloudBeats"), QStringLiteral("Connecting"), QString());
    emit providers.dismissStreamingModal(QStringLiteral("login:CloudBeats"));
    EXPECT_FALSE(skin.visible(QStringLiteral("streamingModal")));

    // A login cancelled forgets what was typed.
    emit providers.showLoginDialog(QStringLiteral("CloudBeats"));
    // Opened by the signal alone, without the list of services, and typing starts in the user
    // field again.
    ASSERT_TRUE(skin.visible(QStringLiteral("streamingLoginDialog")));
    ASSERT_NO_FATAL_FAILURE(type(skin, QStringLiteral("ab")));
    skin.tap(QStringLiteral("closeStreamingLogin"));
    EXPECT_FALSE(skin.visible(QStringLiteral("streamingLoginDialog")));
    EXPECT_EQ(user->property("text").toString(), QString());
    // Still the one login from before: closing the dialog handed nothing to the service.
    EXPECT_EQ(providers.provider.logins.size(), 1);

    // A service paired from elsewhere shows where to go and the code to type there.
    emit providers.showPairingDialog(QStringLiteral("CloudBeats"), QStringLiteral("cloudbeats.test/activate"));
    ASSERT_TRUE(skin.visible(QStringLiteral("streamingPairingDialog")));
    EXPECT_EQ(text(skin, QStringLiteral("streamingPairingLink")), QStringLiteral("cloudbeats.test/activate"));
    // The code and the seconds left arrive as signals of their own after the dialog is open, so
    // its text has to be filled in later.
    emit providers.pairingCode(QStringLiteral("KX4-92Q"));
    emit providers.pairingCountdown(118);
    EXPECT_EQ(text(skin, QStringLiteral("streamingPairingCode")), QStringLiteral("KX4-92Q"));
    skin.tap(QStringLiteral("cancelStreamingPairing"));
    EXPECT_EQ(providers.pairingsCancelled, 1);
    EXPECT_FALSE(skin.visible(QStringLiteral("streamingPairingDialog")));

    // The account of the active service: logging out asks the controller, which knows whether
    // a deck holds one of its tracks.
    skin.tap(QStringLiteral("streamingAccountButton"));
    ASSERT_TRUE(skin.visible(QStringLiteral("streamingUtilityDialog")));
    skin.tap(QStringLiteral("streamingLogout"));
    // No track was loaded in this test, so the flag is false, and a single tap makes a single
    // entry.
    EXPECT_EQ(providers.logouts, QList<bool>{false});
    skin.tap(QStringLiteral("closeStreamingUtility"));
    EXPECT_FALSE(skin.visible(QStringLiteral("streamingUtilityDialog")));
    // The controller is a local declared after the harness and is destroyed first, so the view
    // gives it up here.
    view->setProperty("providers", QVariant::fromValue<QObject*>(nullptr));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

} // namespace

#include "SkinNetworkTest.moc"
