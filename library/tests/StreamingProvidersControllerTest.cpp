// The streaming services as the library sees them: a track asked for by its uri is fetched
// from the service (a fake on loopback), downloaded and loaded to the deck, which plays again.
#include "Librarian/tests/LibrarianTestSupport.h"
#include "library/tests/JobTestSupport.h"
#include "streaming/tests/LoopbackHttpServer.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Track.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/tests/SignalSpy.h"
#include "engine/deck/track/ITrackData.h"
#include "engine/host/veyDeviceManager.h"
#include "engine/root/TesselTimer.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/StreamingAccountsController.h"
#include "library/controllers/StreamingProvidersController.h"
#include "library/jobs/JobController.h"
#include "library/models/StreamingCollectionModel.h"
#include "network/nfs/veyNfs.h"
#include "streaming/providers/StreamingCache.h"
#include "streaming/providers/StreamingProvider.h"
#include "streaming/providers/TidalProvider.h"
#include "translators/MappingTranslators.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

// Runs the providers controller against a hand-built state map, a library in test storage and a
// local HTTP server. SetUp lays out the deck, recorder and preference properties and then builds
// the librarian controller. Each test makes the providers controller itself, so that it can first
// set routes, settings or a factory of its own. From there a test calls the controller, writes
// properties as a deck would or emits a service's signals, and reads the outcome from the map,
// from signal spies and from the requests the server recorded.
class StreamingProvidersControllerTest : public testsupport::LibraryTest
{
protected:
    // gtest calls this before the first SetUp of a suite, so the translators are known before any
    // property is created. The derived fixture below is a suite of its own and inherits it, so the
    // registration has to bear running twice in one process.
    static void SetUpTestSuite() { registerMappingTranslators(); }

    void SetUp() override
    {
        LibraryTest::SetUp();
        // Clients that follow the proxy variables would otherwise send the loopback requests to
        // whatever proxy the environment names, and the local server would not see them.
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        // Settings outlive the process, so whatever an earlier run left is dropped first. The
        // clear has to stay ahead of the ApiBase line below, which it would wipe.
        QSettings().clear();
        // The base carries the /v1/ prefix, which is why the routes served for this service start
        // with /v1/.
        QSettings().setValue(QStringLiteral("Streaming/Tidal/ApiBase"),
                             QString::fromStdString(service.url("/v1/")));
        // deckCount is read here and in the loop below. A fixture that wants another number has to
        // set it before SetUp runs, since a later change adds no deck properties.
        map->createProperty(QByteArray("/Configuration/NumberOfDecks"),
                            StateValue::makeIntegerWithDefault(deckCount, 0, 4), true);
        // Decks count from 1 in property paths. The deck callbacks of a service count from 0, so
        // /Engine/Deck2 is deck 1 there.
        for (int deck = 1; deck <= deckCount; ++deck) {
            const QString engine = QStringLiteral("/Engine/Deck%1/").arg(deck);
            map->createProperty(engine + "Track/TrackName", StateValue::makeStringValue(""), true);
            map->createProperty(engine + "Track/TrackUri", StateValue::makeStringValue(""), true);
            map->createProperty(engine + "Track/PlayPosition",
                                StateValue::makeNormalizedFloat("%.3f", 0, 0, 0.0f, 0, 0, 1, 0), true);
            for (const char* flag : {"Track/PlayPauseLEDState", "Track/TrackEndReached"})
                map->createProperty(engine + QLatin1String(flag),
                                    StateValue::makeTwoStateValue("Off", "On", false), true);
            for (const char* flag : {"Play", "PlayAfterDownload", "PreparingDownload", "Downloading"})
                map->createProperty(engine + QLatin1String(flag),
                                    StateValue::makeTwoStateValue("Off", "On", false), true);
            map->createProperty(engine + "LoadToDeck", StateValue::makeStringValue(""), true);
        }
        const QString recorder = QStringLiteral("/Engine/Mixer/Recorder/");
        map->createProperty(recorder + "Active", StateValue::makeTwoStateValue("Inactive", "Active", false),
                            true);
        map->createProperty(recorder + "Abort", StateValue::makeActionTriggerValue("Abort", "Do not abort"),
                            true);
        map->createProperty(recorder + "BlockedByStreaming",
                            StateValue::makeTwoStateValue("No", "Yes", false), true);
        map->createProperty(recorder + "DecksBlockedByStreaming", StateValue::makeStringValue(""), true);
        for (const char* preference :
             {"/Client/Preferences/LayerB", "/Client/Preferences/Profile/Application/AutoPlay"})
            map->createProperty(QByteArray(preference), StateValue::makeTwoStateValue("Off", "On", false),
                                true);
        map->createProperty(QByteArray("/GUI/Decks/LayerBDecks"), StateValue::fromQStringList({}), true);
        // The internal storage, with the streaming library downloads are added to.
        QDir().mkpath(QString::fromStdString(media("kb90-internal")));
        // The library's name appears in this path and again in the call to
        // LibrarianController::create below; change the two together.
        m_librarian->addDefaultDevice(media("kb90-internal") + "/Halcyon Library");
        // The next two objects are handed raw pointers to the ones made before them, while the
        // fixture's members hold the references. That fixes the building order: client, jobs, then
        // the librarian controller.
        client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        jobs = vey::makeRefcounted<JobController>(map);
        librarianController = LibrarianController::create(client.get(), map, {}, {}, m_librarian, jobs.get(),
                                                          QStringLiteral("Halcyon Library"), 1, {}, {});
    }
    void TearDown() override
    {
        // Taking down runs against the order of building. The librarian controller was given a raw
        // pointer to the providers controller, so it is told to forget it before the reference
        // goes, and it is itself detached and released before the jobs and the client it was built
        // on. The null checks cover a SetUp that stopped before the controller was made.
        if (librarianController)
            librarianController->setStreamingProvidersController(nullptr);
        providers.reset();
        if (librarianController)
            librarianController->detach(true);
        librarianController.reset();
        jobs.reset();
        client.reset();
        // The ApiBase values name this fixture's own server, which goes away with it, so they must
        // not stay for whatever reads the settings next.
        QSettings().clear();
        LibraryTest::TearDown();
    }

    // Serves the chain of answers one download walks through: the track's data, the playback info
    // with its manifest, and the audio the manifest points to. The audio is just the letter f
    // repeated `bytes` times, so tests can check a file's size and suffix but not decode it.
    void serveTrack(std::size_t bytes)
    {
        // The manifest is JSON carried inside a string of another JSON document. In base64 it has
        // no quotes to escape, so it can be pasted into the outer text as it is.
        const std::string manifest =
            QByteArray::fromStdString(R"({"urls":[")" + service.url("/audio") + R"("],"codecs":"FLAC"})")
                .toBase64()
                .toStdString();
        service.route("/v1/tracks/5", {200, "OK", {}, R"({"id":5,"title":"Five","duration":1,"streamReady":true,"allowStreaming":true})"});
        service.route(
            "/v1/tracks/5/playbackinfopostpaywall",
            {200,
             "OK",
             {},
             R"({"audioQuality":"HIGH","manifestMimeType":"application/vnd.tidal.bts","manifest":")" +
                 manifest + R"("})"});
        service.route("/audio", {200, "OK", {}, std::string(bytes, 'f')});
    }
    // Reads a property as display text, whatever its translator. A two-state property therefore
    // gives the name of its state, for example "Hide", and not a boolean.
    QString text(const char* path) { return map->propertyVariant(QLatin1String(path)).toString(); }
    // A cast that yields null counts as off, so a result of off does not by itself prove that the
    // property exists.
    bool on(const char* path)
    {
        const auto flag = translatorCast<TwoStateTranslator>(map->findProperty(path));
        return flag && flag->state();
    }

    // Declared first and so destroyed last: the members below that may still talk to the server
    // are gone before it is.
    LoopbackHttpServer service;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> client;
    vey::refptr<JobController> jobs;
    vey::refptr<LibrarianController> librarianController;
    vey::refptr<StreamingProvidersController> providers;
    // Two decks unless a derived fixture sets another number in its constructor, which runs ahead
    // of SetUp.
    int deckCount = 2;
};

// Follows one request from the call to a playing deck, then repeats it for the other deck to show
// that the file is reused. The deck's TrackName turning non-empty marks the end of the chain, so
// the flags and the file are checked after that.
TEST_F(StreamingProvidersControllerTest, ATrackByUriIsDownloadedThenLoadedAndPlaysAgain)
{
    serveTrack(3000);
    providers = vey::makeRefcounted<StreamingProvidersController>(librarianController.get(), map,
                                                                  librarianController.get());
    librarianController->setStreamingProvidersController(providers.get());
    EXPECT_EQ(librarianController->property("streamingProvidersController").value<QObject*>(),
              providers.get());
    auto* model = qobject_cast<QAbstractItemModel*>(providers->modelObject());
    ASSERT_TRUE(model);
    // No factory was passed, so these are the services the controller makes for itself, in the
    // order the screen lists them. The count is asserted first because the reads below index the
    // rows.
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("TIDAL"));
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("Beatport LINK"));
    EXPECT_EQ(model->index(2, 0).data().toString(), QStringLiteral("SoundCloud"));

    auto* tidal = qobject_cast<StreamingProvider*>(providers->getProvider(QStringLiteral("TIDAL")));
    ASSERT_TRUE(tidal);
    // The spy counts transfers from here on, so it has to exist before the first request.
    qm25test::SignalSpy started(tidal, &StreamingProvider::downloadStarted);

    providers->getAndLoadTrackByUri(QStringLiteral("streaming://TIDAL/Track/5"), 2, -1, true);
    // Both flags are already up when the call returns, before the event loop has run, so the deck
    // shows that something is coming while the service is still being asked.
    EXPECT_TRUE(on("/Engine/Deck2/PlayAfterDownload"));
    EXPECT_TRUE(on("/Engine/Deck2/PreparingDownload"));
    // The wait keeps the event loop turning, which the network answers and queued signals need. It
    // is an ASSERT because what follows works with the path read from the deck.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text("/Engine/Deck2/Track/TrackName").isEmpty(); }, 10000));
    const QString path = text("/Engine/Deck2/Track/TrackName");
    EXPECT_TRUE(path.endsWith(QStringLiteral(".flac"))) << path.toStdString();
    EXPECT_EQ(QFile(path).size(), 3000);
    EXPECT_EQ(started.count(), 1);
    // The wish to play is used up by the load: PlayAfterDownload drops and Play takes its place.
    // Were it left on, it would still stand when the next track came to this deck.
    EXPECT_FALSE(on("/Engine/Deck2/PlayAfterDownload"));
    EXPECT_TRUE(on("/Engine/Deck2/Play"));
    EXPECT_EQ(providers->downloadedTrackFiles(), QStringList{path});
    EXPECT_TRUE(text("/Engine/Deck1/Track/TrackName").isEmpty());
    EXPECT_FALSE(on("/Engine/Deck2/PreparingDownload"));
    EXPECT_FALSE(on("/Engine/Deck2/Downloading"));

    // Asked for again on the other deck, the file fetched goes there with no second transfer.
    providers->getAndLoadTrackByUri(QStringLiteral("streaming://TIDAL/Track/5"), 1, -1, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return text("/Engine/Deck1/Track/TrackName") == path; }, 5000))
        << text("/Engine/Deck1/Track/TrackName").toStdString();
    // Still one: the spy was not cleared, so a second transfer would have made it two.
    EXPECT_EQ(started.count(), 1);
}

TEST_F(StreamingProvidersControllerTest, ItsBranchStartsHiddenWithEmptyDeckTexts)
{
    providers = vey::makeRefcounted<StreamingProvidersController>(librarianController.get(), map,
                                                                  librarianController.get());
    const QString branch = QStringLiteral("/Client/Librarian/StreamingProviders/");
    for (const char* panel :
         {"ShowLoginPanel", "ShowPairingPanel", "ShowUtilityPanel", "LogoutSpinner", "ClearSpinner"})
        EXPECT_EQ(map->propertyVariant(branch + panel).toString(), QStringLiteral("Hide")) << panel;
    for (int deck = 1; deck <= 2; ++deck)
        for (const char* name : {"StreamingCheckTrack", "StreamingUnloadTrack"}) {
            const QString path = branch + QStringLiteral("Deck%1/%2").arg(deck).arg(QLatin1String(name));
            // The expected text is empty, which would say little about a path with no property
            // behind it, so the property's existence is asserted first.
            ASSERT_TRUE(map->hasProperty(path.toUtf8())) << path.toStdString();
            EXPECT_EQ(map->propertyVariant(path).toString(), QString());
        }
    providers->setActiveProvider(QStringLiteral("TIDAL"));
    EXPECT_EQ(map->propertyVariant(branch + "ActiveProvider").toString(), QStringLiteral("TIDAL"));
    // An unknown name is ignored and does not clear the choice, so the service that was active
    // stays active.
    providers->setActiveProvider(QStringLiteral("Nobody"));
    EXPECT_EQ(providers->activeProviderName(), QStringLiteral("TIDAL"));
}

TEST_F(StreamingProvidersControllerTest, BadUrisAndDecksAreRefusedWithoutARequest)
{
    // The track is served although no request is expected. If a refusal failed, a request would
    // find its answer and be recorded, so the empty record below comes from the refusals and not
    // from a lack of routes.
    serveTrack(10);
    providers = vey::makeRefcounted<StreamingProvidersController>(librarianController.get(), map,
                                                                  librarianController.get());
    // One fault per pair: a uri without its Track part, a service that is not there, then decks
    // outside 1 to 2, namely 0, one past the last, and a negative one.
    for (const auto& [uri, deck] : std::vector<std::pair<QString, int>>{{"streaming://TIDAL/5", 1},
                                                                        {"streaming://Nobody/Track/5", 1},
                                                                        {"streaming://TIDAL/Track/5", 0},
                                                                        {"streaming://TIDAL/Track/5", 3},
                                                                        {"streaming://TIDAL/Track/5", -1}})
        providers->getAndLoadTrackByUri(uri, deck, -1, false);
    // Cancelling for a deck that does not exist has to pass quietly as well.
    providers->cancelDownload(7);
    // A request would leave from the event loop or another thread, so it gets 200 ms to reach the
    // server before the record is read.
    QTest::qWait(200);
    EXPECT_TRUE(service.recorded().empty());
}

// A service that hears what the decks do with its tracks.
class DeckReportingTidal : public TidalProvider
{
public:
    using TidalProvider::TidalProvider;
    // The overrides write each call down as a line of text, so a test can compare the order of
    // events and their arguments in one list. The deck number is noted as it arrives, counted from
    // 0.
    void onDeckTrackLoaded(int deck, const QString&, const QString& id) override
    {
        heard << QStringLiteral("loaded %1 %2").arg(deck).arg(id);
    }
    void onDeckTrackUnloaded(int deck) override { heard << QStringLiteral("unloaded %1").arg(deck); }
    void onDeckPosition(int deck, quint32 ms, float) override
    {
        heard << QStringLiteral("at %1 %2").arg(deck).arg(ms);
    }
    void deckPlayStarted(int deck) override { heard << QStringLiteral("plays %1").arg(deck); }
    void deckPlayPaused(int deck) override { heard << QStringLiteral("pauses %1").arg(deck); }
    void deckTrackEndReached(int deck) override { heard << QStringLiteral("end %1").arg(deck); }
    QStringList heard;
};

// Once its file is on a deck, the service hears the deck load it, play, move on (at most about
// twice a second), reach the end and let it go; the deck carries the track's uri meanwhile.
TEST_F(StreamingProvidersControllerTest, TheServiceFollowsItsTrackOnTheDeck)
{
    serveTrack(3000);
    // The factory fills this in while the controller is being constructed, so the pointer can be
    // used from the moment the controller exists.
    DeckReportingTidal* tidal = nullptr;
    providers = vey::makeRefcounted<StreamingProvidersController>(
        librarianController.get(), map, librarianController.get(),
        [&tidal](StateMap* stateMap, QObject* parent) -> std::vector<StreamingProvider*> {
            tidal = new DeckReportingTidal(parent, stateMap);
            // This test makes a real transfer through the base class, so the service is started.
            // The factories that build a RequestRecordingTidal leave this out, since that class
            // notes download requests and does not carry them out.
            tidal->startService();
            return {tidal};
        });
    librarianController->setStreamingProvidersController(providers.get());
    auto now = std::chrono::steady_clock::now();
    // The controller spaces its position reports by this clock. Driving it by hand makes the count
    // of reports depend on the steps below and not on how fast the machine runs.
    providers->setClock([&now] { return now; });
    providers->getAndLoadTrackByUri(QStringLiteral("streaming://TIDAL/Track/5"), 2, -1, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tidal->heard.isEmpty(); }, 10000));
    // "loaded 1 5" is /Engine/Deck2 counted from 0, followed by the track's id at the service.
    EXPECT_EQ(tidal->heard, QStringList{"loaded 1 5"});
    EXPECT_FALSE(text("/Engine/Deck2/Track/TrackUri").isEmpty());

    const auto set = [&](const char* path, bool value) {
        translatorCast<TwoStateTranslator>(map->findProperty(path))->toggle(value);
    };
    set("/Engine/Deck2/Track/PlayPauseLEDState", true);
    const auto position =
        translatorCast<NormalizedFloatTranslator>(map->findProperty("/Engine/Deck2/Track/PlayPosition"));
    // The deck moves on every 100 ms for two seconds.
    for (int step = 1; step <= 20; ++step) {
        // Time moves before the position does, because the new position is judged against the
        // clock at the moment it is set.
        now += std::chrono::milliseconds(100);
        position->setValue(float(step) / 20.0f);
    }
    set("/Engine/Deck2/Track/PlayPauseLEDState", false);
    set("/Engine/Deck2/Track/TrackEndReached", true);
    // Nothing in the test switches the flag back. The controller does so on handling it, so the
    // next end of a track is a change again.
    EXPECT_FALSE(on("/Engine/Deck2/Track/TrackEndReached"));
    // An emptied TrackName is how a deck says that it let its track go.
    translatorCast<StringTranslator>(map->findProperty("/Engine/Deck2/Track/TrackName"))
        ->setString(QString());
    // The served track lasts one second and each step moves the deck by 1/20 of it, or 50 ms,
    // while the clock moves by 100 ms. Step 5 comes 500 ms after the start, which is not yet
    // enough, so step 6 reports 6/20 of 1000 ms = 300. Steps 12 and 18 follow with 600 and 900,
    // and step 24 would lie past the end.
    EXPECT_EQ(tidal->heard, (QStringList{"loaded 1 5", "plays 1", "at 1 300", "at 1 600", "at 1 900",
                                         "pauses 1", "end 1", "unloaded 1"}));
    EXPECT_TRUE(text("/Engine/Deck2/Track/TrackUri").isEmpty());
}

// ADD ACCOUNT first asks the service's address over the network, behind a modal; the dialog
// of the service's login comes up once it has answered.
TEST_F(StreamingProvidersControllerTest, AddingAnAccountChecksTheNetworkBeforeTheDialog)
{
    // Set before the controller is made, so that its Beatport service starts out with the local
    // address. With the base /bp, the check goes to /bp/health-check/.
    QSettings().setValue(QStringLiteral("Streaming/Beatport/ApiBase"),
                         QString::fromStdString(service.url("/bp")));
    service.route("/v1/ping", {200, "OK", {}, "{}"});
    service.route("/bp/health-check/", {200, "OK", {}, "{}"});
    providers = vey::makeRefcounted<StreamingProvidersController>(librarianController.get(), map,
                                                                  librarianController.get());
    qm25test::SignalSpy modal(providers.get(), &StreamingProvidersController::showStreamingModal);
    qm25test::SignalSpy dismissed(providers.get(), &StreamingProvidersController::dismissStreamingModal);
    qm25test::SignalSpy pairing(providers.get(), &StreamingProvidersController::showPairingDialog);
    qm25test::SignalSpy login(providers.get(), &StreamingProvidersController::showLoginDialog);
    qm25test::SignalSpy noNetwork(providers.get(), &StreamingProvidersController::showNoNetwork);

    providers->showAddAccountDialog(QStringLiteral("TIDAL"));
    ASSERT_EQ(modal.count(), 1);
    EXPECT_EQ(modal[0],
              (QVariantList{"networkcheck:TIDAL", "Connecting to TIDAL", "Checking network connection"}));
    // Read straight after the call, with no turn of the event loop in between: the modal is up but
    // the dialog is still held back until the ping has its answer.
    EXPECT_EQ(pairing.count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pairing.count() == 1; }, 10000));
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(dismissed[0][0].toString(), QStringLiteral("networkcheck:TIDAL"));
    EXPECT_EQ(pairing[0][0].toString(), QStringLiteral("TIDAL"));

    // The two services differ in their dialog: TIDAL opens the pairing dialog, Beatport the login
    // dialog. The pairing count staying at 1 shows that the second request did not open the wrong
    // one.
    providers->showAddAccountDialog(QStringLiteral("Beatport LINK"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return login.count() == 1; }, 10000));
    EXPECT_EQ(login[0][0].toString(), QStringLiteral("Beatport LINK"));
    EXPECT_EQ(pairing.count(), 1);
    EXPECT_EQ(noNetwork.count(), 0);
    // Other requests may reach the same server, so the pings are picked out by target. The
    // comparison then shows one ping per service, in the order the accounts were asked for.
    std::vector<std::string> pings;
    for (const auto& request : service.recorded())
        if (request.target == "/v1/ping" || request.target == "/bp/health-check/")
            pings.push_back(request.target);
    EXPECT_EQ(pings, (std::vector<std::string>{"/v1/ping", "/bp/health-check/"}));
}

// A service that does not answer is asked five times, then the player says there is no
// network and opens no dialog; a cancelled check answers nothing at all.
TEST_F(StreamingProvidersControllerTest, AnUnansweredPingEndsInNoNetworkAndACancelledOneInNothing)
{
    QSettings().setValue(QStringLiteral("Streaming/Beatport/ApiBase"),
                         QString::fromStdString(service.url("/bp")));
    // The server breaks off without giving its answer, yet it records the request, which is how
    // the attempts are counted below.
    LoopbackHttpServer::Route dropped{200, "OK", {}, "{}"};
    dropped.closeAfter = 0;
    service.route("/bp/health-check/", dropped);
    providers = vey::makeRefcounted<StreamingProvidersController>(librarianController.get(), map,
                                                                  librarianController.get());
    // Atomic because the pause callback runs on the thread that does the pinging while this thread
    // turns the event loop and reads the count.
    std::atomic<int> pauses{0};
    // Takes the place of the one-second wait between attempts, so the retries run through without
    // real delay. The length asked for is still checked.
    providers->setPingPause([&](std::chrono::milliseconds length) {
        EXPECT_EQ(length, std::chrono::milliseconds(1000));
        ++pauses;
    });
    qm25test::SignalSpy login(providers.get(), &StreamingProvidersController::showLoginDialog);
    qm25test::SignalSpy noNetwork(providers.get(), &StreamingProvidersController::showNoNetwork);
    qm25test::SignalSpy dismissed(providers.get(), &StreamingProvidersController::dismissStreamingModal);

    providers->showAddAccountDialog(QStringLiteral("Beatport LINK"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return noNetwork.count() == 1; }, 10000));
    EXPECT_EQ(service.recorded().size(), 5u);
    // Five pauses for five attempts, so the pause follows each failed attempt, the last one
    // included.
    EXPECT_EQ(pauses.load(), 5);
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(login.count(), 0);

    // The user gives up while the first attempt is under way.
    std::atomic<bool> cancelled{false};
    // Holds the ping thread in the pause after its first attempt until the test lets it go. This
    // works only because the callback is not run on the thread that later sets `cancelled`; there
    // it would wait for itself.
    providers->setPingPause([&](std::chrono::milliseconds) {
        while (!cancelled)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    providers->showAddAccountDialog(QStringLiteral("Beatport LINK"));
    // The record still holds the five requests of the first part, so a size of 6 means that the
    // first attempt of this check has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.recorded().size() == 6; }, 10000));
    // The modal is named by the same text it was shown with, "networkcheck:" and the service. The
    // cancel has to come before the pause is released; the other way round, a second attempt could
    // slip out between the two lines.
    providers->streamingModalCancelled(QStringLiteral("networkcheck:Beatport LINK"));
    cancelled = true;
    // Leaves time for a further attempt or a late answer to show itself, since the test has to
    // prove that nothing happens.
    QTest::qWait(300);
    EXPECT_EQ(service.recorded().size(), 6u);
    EXPECT_EQ(noNetwork.count(), 1);
    EXPECT_EQ(login.count(), 0);
}

// Four decks, the recorder and the preferences the decks' streaming follows.
class StreamingDeckTrackingTest : public StreamingProvidersControllerTest
{
protected:
    // Set in the constructor because the base SetUp reads deckCount while it creates the deck
    // properties.
    StreamingDeckTrackingTest() { deckCount = 4; }

    void SetUp() override
    {
        // The base comes first: it adds the device to m_librarian, and the streaming database is
        // asked for after that. A failed ASSERT inside SetUp keeps the test body from running.
        StreamingProvidersControllerTest::SetUp();
        streaming = m_librarian->fixedDatabase(librarian::EDatabaseType::Streaming);
        ASSERT_TRUE(streaming);
    }
    // An empty factory leaves the controller with its own services; a given one replaces them. The
    // controller is also made known to the librarian controller, which TearDown undoes.
    void make(StreamingProvidersController::ProviderFactory factory = {})
    {
        providers = vey::makeRefcounted<StreamingProvidersController>(
            librarianController.get(), map, librarianController.get(), std::move(factory));
        librarianController->setStreamingProvidersController(providers.get());
    }
    // A streaming track the library holds for a downloaded file, fetched under `source`.
    void storeStreamed(const QString& path, const QString& source, const QString& uri = {})
    {
        librarian::Track track;
        track.m_path.setValue(path.toStdString());
        track.m_metaDataText17.setValue(source.toStdString());
        track.m_metaDataFlag16.setValue(true);
        // The uri is written only when a test gives one. Tests that need a row of the service's
        // list matched with a library row pass it; for the recorder tests the path and the source
        // are enough.
        if (!uri.isEmpty())
            track.m_uri.setValue(uri.toStdString());
        // A result of 0 means the row was stored. ASSERT leaves just this helper on failure, so
        // the calling test is marked as failed but runs on.
        ASSERT_EQ(track.store(false, *streaming->connection()), 0);
    }
    // Writes the deck's TrackName as a load would. The path is plain text here, so it needs no
    // file behind it.
    void show(int deck, const QString& path)
    {
        translatorCast<StringTranslator>(
            map->findProperty(QStringLiteral("/Engine/Deck%1/Track/TrackName").arg(deck).toUtf8()))
            ->setString(path);
    }
    void set(const QString& path, bool on)
    {
        // Called with an argument, toggle puts the flag into that state and does not flip it, so
        // setting a flag to what it already is does no harm in the loops below.
        translatorCast<TwoStateTranslator>(map->findProperty(path.toUtf8()))->toggle(on);
    }
    QString sentence() { return text("/Engine/Mixer/Recorder/DecksBlockedByStreaming"); }

    // Kept for the whole test because storeStreamed takes its connection from it.
    std::shared_ptr<librarian::Database> streaming;
};

// Which decks stop a recording and what the recorder says about them: decks showing a
// service's track or downloading one are named, an empty deck never is.
TEST_F(StreamingDeckTrackingTest, TheRecorderSaysWhichDecksHoldAServicesTrack)
{
    make();
    storeStreamed("/cache/a.flac", "TIDAL");
    storeStreamed("/cache/b.flac", "TIDAL");
    storeStreamed("/cache/c.flac", "TIDAL");
    struct Case
    {
        // `shown` holds the path on each deck, first entry for deck 1. `downloading` holds deck
        // numbers as text, and `said` is the end of the sentence after the common opening.
        QStringList shown;
        QStringList downloading;
        QString said;
    };
    // No service is made active in this test, and the sentence speaks of "a Streaming Provider".
    // RecordingStopsWhenAServicesTrackIsOnADeck makes TIDAL active and expects that name in its
    // place.
    const QString opening = QStringLiteral("Recording is not permitted because ");
    // In the second case deck 2 shows a local file and is named because it is downloading; in the
    // last case the same holds for deck 4. The wording follows the count: one deck gives "a track
    // ... is loaded to deck 2", more give "tracks ... are loaded to decks", with commas and a
    // final "and".
    const std::vector<Case> cases{
        {{"/cache/a.flac", "", "", ""}, {}, "a track from a Streaming Provider is loaded to deck 1."},
        {{"", "/music/local.mp3", "", ""}, {"2"}, "a track from a Streaming Provider is loaded to deck 2."},
        {{"/cache/a.flac", "", "/cache/b.flac", ""},
         {},
         "tracks from a Streaming Provider are loaded to decks 1 and 3."},
        {{"/cache/a.flac", "/cache/b.flac", "/cache/c.flac", "/music/local.mp3"},
         {"4"},
         "tracks from a Streaming Provider are loaded to decks 1, 2, 3 and 4."},
    };
    for (const Case& each : cases) {
        // Each round writes the flag and the name of all four decks, the empty ones too, so
        // nothing from the case before is left standing.
        for (int deck = 1; deck <= 4; ++deck) {
            set(QStringLiteral("/Engine/Deck%1/Downloading").arg(deck),
                each.downloading.contains(QString::number(deck)));
            show(deck, each.shown.value(deck - 1));
        }
        // Asks for a fresh count now that the four decks are in their final state for this case.
        providers->updateRecordingBlock();
        EXPECT_TRUE(on("/Engine/Mixer/Recorder/BlockedByStreaming")) << each.said.toStdString();
        EXPECT_EQ(sentence().toStdString(), (opening + each.said).toStdString());
    }

    // The decks let their tracks go one by one, the last one for a local file: the block lifts
    // and the last reason stays for the recorder to show.
    for (int deck = 4; deck >= 2; --deck)
        show(deck, QString());
    // updateRecordingBlock is not called here: a change of a deck's TrackName is enough to have
    // the sentence written anew. Deck 4 still has its Downloading flag on from the last case and
    // yet is no longer named, because it shows no track.
    EXPECT_EQ(sentence().toStdString(),
              (opening + "a track from a Streaming Provider is loaded to deck 1.").toStdString());
    show(1, "/music/local.mp3");
    EXPECT_FALSE(on("/Engine/Mixer/Recorder/BlockedByStreaming")) << "an empty deck downloading is no block";
    EXPECT_EQ(sentence().toStdString(),
              (opening + "a track from a Streaming Provider is loaded to deck 1.").toStdString());
}

// The internal drive, which holds the player's data folder, keeps no streaming rows from one
// run of the controller to the next: they go when it is made and again when it goes, with the
// artwork cache.
TEST_F(StreamingDeckTrackingTest, TheInternalStreamingDatabaseIsEmptiedWhenTheControllerComesAndGoes)
{
    // The lookup returns a shared pointer, so the conversion to bool tells whether a row with that
    // path is still in the database.
    const auto held = [this](const char* path) {
        return bool(m_librarian->trackByPathInStreamingDatabase(path));
    };
    // Stored before make(), so the row stands for what an earlier run left behind.
    storeStreamed("/cache/earlier.flac", "TIDAL");
    ASSERT_TRUE(held("/cache/earlier.flac"));
    const QDir images(QString::fromStdString(streamingImagesPath()));
    ASSERT_TRUE(images.mkpath(QStringLiteral("cover")));
    QFile cover(images.filePath(QStringLiteral("cover/1.jpg")));
    ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
    cover.close();

    make();
    EXPECT_FALSE(held("/cache/earlier.flac"));
    EXPECT_TRUE(cover.exists()) << "the artwork stays while the controller lives";

    storeStreamed("/cache/now.flac", "TIDAL");
    ASSERT_TRUE(held("/cache/now.flac"));
    // Unhooked first, as in TearDown, so that the reset lets the controller go here, while
    // m_librarian is still there to show what its going did to the rows.
    librarianController->setStreamingProvidersController(nullptr);
    providers.reset();
    EXPECT_FALSE(held("/cache/now.flac"));
    EXPECT_FALSE(images.exists());
}

// A track from the service lands on deck 3 while the DJ records: the recording stops and the
// recorder says it was that service on deck 3. Letting the track go lifts the block.
TEST_F(StreamingDeckTrackingTest, RecordingStopsWhenAServicesTrackIsOnADeck)
{
    serveTrack(3000);
    make();
    providers->setActiveProvider(QStringLiteral("TIDAL"));
    providers->getAndLoadTrackByUri(QStringLiteral("streaming://TIDAL/Track/5"), 3, -1, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text("/Engine/Deck3/Track/TrackName").isEmpty(); }, 10000));
    const QString path = text("/Engine/Deck3/Track/TrackName");
    // The download went to the deck through its streaming library row.
    const std::shared_ptr<librarian::Track> row =
        m_librarian->trackByPathInStreamingDatabase(path.toStdString());
    ASSERT_TRUE(row);
    // The row was written by the download and not by storeStreamed: its title comes from the
    // served track data and its size from the bytes that were transferred.
    EXPECT_EQ(row->m_uri.value(), "streaming://TIDAL/Track/5");
    EXPECT_EQ(row->m_title.value(), "Five");
    EXPECT_EQ(row->m_fileBytes.value(), 3000);

    // Counts the notifications of the Abort property. It is refcounted and held by a refptr, while
    // the property is handed a plain pointer to it.
    struct Pulls : Property::Observer, vey::refcounted
    {
        int count = 0;
        void stateChanged(Property*) override { ++count; }
    };
    const auto aborts = vey::makeRefcounted<Pulls>();
    const vey::refptr<Property> abort = map->findProperty("/Engine/Mixer/Recorder/Abort");
    abort->addObserver(aborts.get());
    set("/Engine/Mixer/Recorder/Active", true);
    // At least one, not exactly one: an action trigger may notify both when it is pulled and when
    // it falls back.
    EXPECT_GE(aborts->count, 1) << "the recording is aborted";
    abort->removeObserver(aborts.get());
    // The test switched Active on itself and read it back with no wait, so the refusal happens
    // inside that very write.
    EXPECT_FALSE(on("/Engine/Mixer/Recorder/Active"));
    EXPECT_TRUE(on("/Engine/Mixer/Recorder/BlockedByStreaming"));
    EXPECT_EQ(sentence().toStdString(),
              "Recording is not permitted because a track from TIDAL is loaded to deck 3.");

    show(3, QString());
    EXPECT_FALSE(on("/Engine/Mixer/Recorder/BlockedByStreaming"));
    EXPECT_FALSE(providers->isTrackFromStreaming(path));
}

// Released downloads leave the downloads folder once nothing holds them; a file another deck
// still shows stays, with its place among the service's files.
TEST_F(StreamingDeckTrackingTest, TheCleanUpKeepsOnlyTheFilesADeckStillHolds)
{
    serveTrack(3000);
    make();
    auto* tidal = qobject_cast<StreamingProvider*>(providers->getProvider(QStringLiteral("TIDAL")));
    const QString folder = QString::fromStdString(tidal->downloadsFolder());
    providers->getAndLoadTrackByUri(QStringLiteral("streaming://TIDAL/Track/5"), 1, -1, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text("/Engine/Deck1/Track/TrackName").isEmpty(); }, 10000));
    const QString path = text("/Engine/Deck1/Track/TrackName");
    ASSERT_TRUE(path.startsWith(folder)) << path.toStdString();
    // A file in the downloads folder that no deck holds. Its disappearance is the sign that a
    // clean-up has run, without which the check that the other file survived would prove nothing.
    QFile stray(folder + "/stray.flac");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    // Deck 2 takes the file before deck 1 gives it up, so there is no moment at which no deck
    // holds it and a clean-up could delete it.
    show(2, path);
    show(1, "/music/local.mp3");
    // The clean-up happens some time after the deck's change, so its result has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(stray.fileName()); }, 5000));
    EXPECT_TRUE(QFileInfo::exists(path)) << "deck 2 still shows it";
    EXPECT_TRUE(providers->isTrackFromStreaming(path));

    show(2, QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(path); }, 5000));
    EXPECT_TRUE(providers->downloadedTrackFiles().isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

// A service that says what the decks asked of it.
class RequestRecordingTidal : public DeckReportingTidal
{
public:
    using DeckReportingTidal::DeckReportingTidal;
    // The request is noted as id, row and deck, and the base class is not called, so nothing is
    // transferred. The deck counts from 1 here, unlike in the onDeck callbacks: "download 1 1 2"
    // is track 1 in row 1 for /Engine/Deck2.
    void requestTrackDownload(const Streaming::Track& track, int row, int deck, bool) override
    {
        asked << QStringLiteral("download %1 %2 %3").arg(QString::fromStdString(track.id)).arg(row).arg(deck);
    }
    void preloadTrack(const Streaming::Track& track, int row) override
    {
        asked << QStringLiteral("preload %1 %2").arg(QString::fromStdString(track.id)).arg(row);
    }
    // Decks count from 1 here too, and -1 means the track fetched ahead for no deck.
    void cancelDownload(int deck) override { asked << QStringLiteral("cancel %1").arg(deck); }
    void loginToService(const QString& label, const QString& auth) override
    {
        setAccountLabel(label);
        asked << QStringLiteral("login %1 %2").arg(label, auth);
    }
    void setConfigurationOption(const QString& name, const QString& value) override
    {
        asked << QStringLiteral("option %1 %2").arg(name, value);
    }
    QStringList asked;
};

Streaming::Track listed(const char* id, bool streamable = true)
{
    Streaming::Track track;
    track.id = id;
    track.title = std::string("Title ") + id;
    track.uri = std::string("streaming://TIDAL/Track/") + id;
    track.streamable = streamable;
    return track;
}

// Auto play steps through the service's list from the row the DJ stands on, wrapping round and
// passing over what cannot play, what a deck holds and what the service said is unavailable.
TEST_F(StreamingDeckTrackingTest, AutoPlayFetchesTheNextPlayableTrackOfTheList)
{
    RequestRecordingTidal* tidal = nullptr;
    make([&tidal](StateMap* stateMap, QObject* parent) -> std::vector<StreamingProvider*> {
        tidal = new RequestRecordingTidal(parent, stateMap);
        return {tidal};
    });
    // Ids equal row numbers, so the results below can be read as either. Row 0 cannot be streamed.
    std::vector<Streaming::Track> list{listed("0", false), listed("1"), listed("2")};
    int current = 2;
    // The callbacks take the place of the screen's track list. They read `list` and `current` when
    // they are called, so changing these variables later in the test changes what the controller
    // sees.
    providers->setCollectionView({[&] { return list; }, [&] { return current; }, [] { return true; }});
    EXPECT_EQ(providers->nextPlayableIndex(true), -1) << "no active service";
    providers->setActiveProvider(QStringLiteral("TIDAL"));

    struct Case
    {
        int current;
        bool forward;
        int next;
    };
    // The search starts at the current row itself: from 2 forward the answer is 2, and from 1
    // backward it is 1. Row 0 cannot play, so from there forward gives 1, and backward wraps round
    // to 2.
    for (const Case& each : std::vector<Case>{{2, true, 2}, {0, true, 1}, {0, false, 2}, {1, false, 1}}) {
        current = each.current;
        EXPECT_EQ(providers->nextPlayableIndex(each.forward), each.next) << each.current << each.forward;
    }
    // Row 2 is on deck 1: forward from it wraps past row 0, which cannot play, to row 1.
    storeStreamed("/cache/two.flac", "", "streaming://TIDAL/Track/2");
    show(1, "/cache/two.flac");
    current = 2;
    EXPECT_EQ(providers->nextPlayableIndex(true), 1);
    list[1].streamable = false;
    // Row 2 is on a deck and rows 0 and 1 cannot play, so the search ends after one round with -1
    // and does not circle on.
    EXPECT_EQ(providers->nextPlayableIndex(true), -1);
    list[1].streamable = true;

    // Switched on, auto play fetches the next track ahead for no deck; off, it lets it go.
    set("/Client/Preferences/Profile/Application/AutoPlay", true);
    // Row 2 is still on deck 1, so the track fetched ahead is id 1 in row 1.
    EXPECT_EQ(tidal->asked, QStringList{"preload 1 1"});
    set("/Client/Preferences/Profile/Application/AutoPlay", false);
    EXPECT_EQ(tidal->asked, (QStringList{"preload 1 1", "cancel -1"}));

    // The deck's advance asks for the next track; after "not available, do not try on" it stays.
    tidal->asked.clear();
    // advance counts decks from 0, so deck 1 here becomes deck 2 in the download request below.
    providers->advance(1, true, true);
    EXPECT_EQ(tidal->asked, QStringList{"download 1 1 2"});
    // The last argument says whether to try the next track. With false, the track is remembered as
    // unavailable and the following advance asks for nothing: row 1 is refused, row 0 cannot play
    // and row 2 is on deck 1.
    emit tidal->showTrackNotAvailable(list[1], 2, QStringLiteral("gone"), false);
    // The signal may be delivered through the event loop, so it gets a moment before the next call
    // depends on it.
    QTest::qWait(50);
    providers->advance(1, true, true);
    EXPECT_EQ(tidal->asked, QStringList{"download 1 1 2"});
    // A title the service could not deliver is passed over once it says to try the next.
    providers->getAndLoadTrack(2, 3, false);
    emit tidal->showTrackNotAvailable(list[1], 3, QStringLiteral("gone"), true);
    QTest::qWait(50);
    // Deck 1 lets row 2 go, so the search that starts at row 2 finds it free and stops there.
    show(1, QString());
    EXPECT_EQ(providers->nextPlayableIndex(true), 2);
}

// Switching layer B off lets go of what its decks hold and fetch; switching it on does nothing.
TEST_F(StreamingDeckTrackingTest, LayerBOffReleasesItsDecks)
{
    RequestRecordingTidal* tidal = nullptr;
    make([&tidal](StateMap* stateMap, QObject* parent) -> std::vector<StreamingProvider*> {
        tidal = new RequestRecordingTidal(parent, stateMap);
        return {tidal};
    });
    // The decks of layer B are listed by number as text, counted from 1 like the property paths.
    translatorCast<StringListTranslator>(map->findProperty("/GUI/Decks/LayerBDecks"))->setEntries({"3", "4"});
    set("/Client/Preferences/LayerB", true);
    EXPECT_TRUE(tidal->asked.isEmpty());
    set("/Client/Preferences/LayerB", false);
    EXPECT_EQ(tidal->asked, (QStringList{"cancel 3", "cancel 4"}));
}

// A signed-in service is remembered in a file only its owner reads, in the indented layout,
// survives a restart, signs in again from it once the network answers, and is forgotten at
// its log-out, with the library back on the player's own collection.
TEST_F(StreamingDeckTrackingTest, AccountsAreStoredPrivatelyAndSignInAgain)
{
    service.route("/v1/ping", {200, "OK", {}, "{}"});
    const QByteArray categories("/Client/Librarian/CollectionCategories");
    // The property may already be there, and it is created only when it is missing. Its entries
    // are looked up by name below, so their order does not matter.
    if (!map->hasProperty(categories))
        map->createProperty(categories, StateValue::fromQStringList({"Tessel", "Streaming"}), true);
    const auto category = translatorCast<StringListTranslator>(map->findProperty(categories));
    RequestRecordingTidal* tidal = nullptr;
    make([&tidal](StateMap* stateMap, QObject* parent) -> std::vector<StreamingProvider*> {
        tidal = new RequestRecordingTidal(parent, stateMap);
        return {tidal};
    });
    providers->setActiveProvider(QStringLiteral("TIDAL"));
    StreamingAccountsController* accounts = librarianController->streamingAccountsController();
    ASSERT_TRUE(accounts);
    const QString file = accounts->filePath();
    // What the service hands over for an account. The accounts controller keeps it as text, so
    // keys it does not know itself, such as the tokens, survive saving and loading.
    const QString record = QStringLiteral(R"({"provider":"TIDAL","accessToken":"a1","refreshToken":"r1"})");

    emit tidal->loginSucceeded("TIDAL", "TIDAL", record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return accounts->accountSelected(); }, 5000));
    EXPECT_EQ(category->entries().value(category->currentIndex()), "Streaming");
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The record is stored as a JSON string within JSON, so its quotes must be escaped. Writing it
    // as an array of one element gives ["..."], and cutting off the first and last character
    // leaves the quoted, escaped string. It then goes after the label on a line indented by four
    // spaces.
    const QByteArray expected =
        "{\n    \"TIDAL\": " +
        QJsonDocument(QJsonArray{record}).toJson(QJsonDocument::Compact).mid(1).chopped(1) + "\n}\n";
    EXPECT_EQ(saved.readAll().toStdString(), expected.toStdString());
    saved.close();
    // Just these three bits are masked out and must all be clear. The owner's own bits are left
    // out of the comparison.
    EXPECT_EQ(QFile(file).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // The record is in the file, but the model answers with an empty text when asked for it, so a
    // screen bound to the model does not get the tokens.
    EXPECT_EQ(
        accounts->model()->data(accounts->model()->index(0), StreamingAccountsModel::AuthString).toString(),
        QString());

    // A restart reads it back.
    auto reread = vey::makeRefcounted<StreamingAccountsController>(nullptr, map);
    EXPECT_EQ(reread->model()->labelAt(0), "TIDAL");
    // The second controller was built on the same map as the first, so it is detached before the
    // test goes on with the first.
    reread->detach(true);

    // Choosing the account checks the network, shows the modal and signs in with the record.
    qm25test::SignalSpy modal(providers.get(), &StreamingProvidersController::showStreamingModal);
    accounts->selectAccount("TIDAL");
    EXPECT_TRUE(tidal->asked.isEmpty()) << "not before the network answered";
    ASSERT_TRUE(QTest::qWaitFor([&] { return tidal->asked.size() == 1; }, 10000));
    EXPECT_EQ(tidal->asked, QStringList{"login TIDAL " + record});
    // Two modals at least: the network check comes first and the login follows once the ping is
    // answered. The last one is compared because that is the one left on the screen.
    ASSERT_GE(modal.count(), 2);
    EXPECT_EQ(modal.last(),
              (QVariantList{"login:TIDAL", "Connecting to TIDAL", "Establishing connection to TIDAL"}));
    EXPECT_TRUE(accounts->isLoginPending());

    // A failure that does not ask for it keeps the account; an option lands in its record.
    accounts->onLoginFailed("TIDAL", "busy", false);
    EXPECT_TRUE(accounts->doesAccountExist("TIDAL"));
    // The option takes two ways: it goes to the running service at once, and into the stored
    // record under "configuration", where the next sign-in finds it. The keys the service wrote
    // stay beside it.
    accounts->setAccountConfigurationOption("quality", "HIGH");
    EXPECT_EQ(tidal->asked.last(), "option quality HIGH");
    const QJsonObject stored = QJsonDocument::fromJson(accounts->storedAuthString("TIDAL").toUtf8()).object();
    EXPECT_EQ(stored.value("configuration").toObject().value("quality").toString(), "HIGH");
    EXPECT_EQ(stored.value("refreshToken").toString(), "r1") << "the service's own keys are carried";

    // Records that name no service, or one that is not here, sign in to nothing.
    tidal->asked.clear();
    // One record without a provider, one naming a provider that is not here, and one that is valid
    // JSON but no object.
    for (const QString& bad : {QStringLiteral(R"({"accessToken":"x"})"),
                               QStringLiteral(R"({"provider":"Nobody"})"), QStringLiteral("[1]")}) {
        emit tidal->loginSucceeded("TIDAL", "other", bad);
        ASSERT_TRUE(QTest::qWaitFor([&] { return accounts->doesAccountExist("other"); }, 5000));
        accounts->selectAccount("other", true, true);
        EXPECT_TRUE(tidal->asked.isEmpty()) << bad.toStdString();
        // Removes the account again, so that the wait in the next round is met by the new record
        // and not by the one just tried.
        accounts->onLoggedOut("other");
    }

    // No network: the player says so.
    qm25test::SignalSpy noNetwork(providers.get(), &StreamingProvidersController::showNoNetwork);
    // Given true and false, selectAccount reports the missing network at once, which is why the
    // spy can be read without a wait.
    accounts->selectAccount("TIDAL", true, false);
    EXPECT_EQ(noNetwork.count(), 1);

    // A refusal that asks to forget, then the log-out.
    accounts->selectAccount("TIDAL", true, true);
    accounts->onLoginFailed("TIDAL", "refused", true);
    EXPECT_FALSE(accounts->doesAccountExist("TIDAL"));
    // The refusal above removed the account, so it is signed in once more to give the log-out
    // something to forget.
    emit tidal->loginSucceeded("TIDAL", "TIDAL", record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return accounts->doesAccountExist("TIDAL"); }, 5000));
    emit tidal->loggedOut("TIDAL");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !accounts->doesAccountExist("TIDAL"); }, 5000));
    EXPECT_FALSE(accounts->accountSelected());
    EXPECT_EQ(providers->activeProviderName(), QString());
    EXPECT_EQ(category->entries().value(category->currentIndex()), "Tessel");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // With the last account gone, the file is written as an empty object and is not deleted.
    EXPECT_EQ(saved.readAll().toStdString(), "{\n}\n");
}

// An aborted download takes its own unfinished file with it, and nothing else: not a file it
// was not writing, not one outside the service's downloads, not one another deck still fetches.
TEST_F(StreamingDeckTrackingTest, AnAbortedDownloadDeletesOnlyItsOwnFile)
{
    RequestRecordingTidal* tidal = nullptr;
    make([&tidal](StateMap* stateMap, QObject* parent) -> std::vector<StreamingProvider*> {
        tidal = new RequestRecordingTidal(parent, stateMap);
        return {tidal};
    });
    const QString folder = QString::fromStdString(tidal->downloadsFolder());
    // No transfer runs in this test, so nothing else would have made the folder.
    QDir().mkpath(folder);
    const auto touch = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    };
    const QString own = folder + "/own.flac.part";
    const QString shared = folder + "/shared.flac.part";
    const QString idle = folder + "/idle.flac";
    const QString outside = QString::fromStdString(media("kb90-internal")) + "/outside.flac";
    QDir().mkpath(QFileInfo(outside).path());
    for (const QString& path : {own, shared, idle, outside})
        touch(path);
    const Streaming::Track track = listed("7");
    // The service's signals are emitted by hand, with decks counted from 1. Decks 2 and 3 are
    // given the same file, so one of them can abort while the other still needs it.
    emit tidal->downloadStarted(1, own, track);
    emit tidal->downloadStarted(2, shared, track);
    emit tidal->downloadStarted(3, shared, track);
    emit tidal->downloadStarted(4, outside, track);
    QTest::qWait(50);
    EXPECT_TRUE(on("/Engine/Deck1/Downloading"));

    // Five aborts, of which the first alone may delete. Deck 2's file is still being fetched for
    // deck 3, deck 1 was not writing idle.flac, deck 4's file lies outside the downloads folder,
    // and no deck 0 had started anything.
    emit tidal->downloadAborted("TIDAL", 1, own);
    emit tidal->downloadAborted("TIDAL", 2, shared);
    emit tidal->downloadAborted("TIDAL", 1, idle);
    emit tidal->downloadAborted("TIDAL", 4, outside);
    emit tidal->downloadAborted("TIDAL", 0, idle);
    QTest::qWait(50);
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_TRUE(QFileInfo::exists(shared)) << "deck 3 still fetches it";
    EXPECT_TRUE(QFileInfo::exists(idle)) << "no request was writing it";
    EXPECT_TRUE(QFileInfo::exists(outside)) << "not among the service's downloads";
    EXPECT_FALSE(on("/Engine/Deck1/Downloading"));
    EXPECT_TRUE(on("/Engine/Deck3/Downloading"));
}

// The tracks of the service's list as the track list shows them: three rows, the first one not
// playable now.
StreamingCollectionModel* showList(StreamingProvidersController& providers)
{
    Streaming::Paging<Streaming::Track> page;
    for (const char* id : {"0", "1", "2"}) {
        page.items.push_back(listed(id, std::string(id) != "0"));
        // listed() leaves the service name empty, so it is filled in here before the page goes to
        // the model.
        page.items.back().serviceName = "TIDAL";
    }
    page.action.kind = Streaming::ActionBrowse;
    StreamingCollectionModel* model = providers.streamingCollectionController()->streamingModel();
    model->append(page);
    return model;
}

// A library track saved anywhere redraws its row of the track list: at once when it is saved on
// the screen's own thread, a moment later from a job's. Emptying the streaming database redraws
// every row, and the clear spinner stops.
TEST_F(StreamingDeckTrackingTest, TheTrackListRedrawsTheRowsTheLibraryChanged)
{
    make([](StateMap* stateMap, QObject* parent) -> std::vector<StreamingProvider*> {
        return {new RequestRecordingTidal(parent, stateMap)};
    });
    providers->setActiveProvider(QStringLiteral("TIDAL"));
    StreamingCollectionModel* model = showList(*providers);
    storeStreamed("/cache/one.flac", "TIDAL", "streaming://TIDAL/Track/1");
    const std::shared_ptr<librarian::Track> row =
        m_librarian->trackByUriInStreamingDatabase("streaming://TIDAL/Track/1");
    ASSERT_TRUE(row);
    qm25test::SignalSpy redrawn(model, &QAbstractItemModel::dataChanged);
    // Writes each redraw as "first-last" row, so "1-1" is row 1 alone and "0-2" is the whole list
    // of three.
    const auto rowsRedrawn = [&] {
        QStringList rows;
        for (const QList<QVariant>& each : redrawn)
            rows << QStringLiteral("%1-%2")
                        .arg(each[0].value<QModelIndex>().row())
                        .arg(each[1].value<QModelIndex>().row());
        return rows;
    };

    row->m_title.setValue("Renamed here");
    ASSERT_EQ(row->save(), 0);
    EXPECT_EQ(rowsRedrawn(), QStringList{"1-1"}) << "a save on this thread is handled before it returns";

    redrawn.clear();
    std::thread job([&] {
        row->m_title.setValue("Renamed by a job");
        EXPECT_EQ(row->save(), 0);
    });
    // The save is finished after the join, but this thread has not yet turned its event loop. The
    // redraw can therefore arrive only during the wait below, on the thread the model lives on.
    job.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !redrawn.isEmpty(); }, 2000));
    EXPECT_EQ(rowsRedrawn(), QStringList{"1-1"});

    redrawn.clear();
    // Switched on by hand, so that finding it hidden at the end shows that the clearing turned it
    // off.
    translatorCast<TwoStateTranslator>(map->findProperty("/Client/Librarian/StreamingProviders/ClearSpinner"))
        ->toggle(true);
    librarianController->onClearStreamingDatabase(QStringLiteral("TIDAL"));
    // Looks for the full range among the redraws instead of comparing the list, since single rows
    // may be redrawn as well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowsRedrawn().contains(QStringLiteral("0-2")); }, 5000))
        << rowsRedrawn().join(' ').toStdString();
    EXPECT_EQ(text("/Client/Librarian/StreamingProviders/ClearSpinner"), QStringLiteral("Hide"));
}

// A row the DJ downloaded before shows what the library knows of it: its key, its analysed
// tempo and that it was played, though the library keeps it under its local file.
TEST_F(StreamingDeckTrackingTest, ADownloadedRowShowsItsLibraryKeyTempoAndPlay)
{
    make([](StateMap* stateMap, QObject* parent) -> std::vector<StreamingProvider*> {
        return {new RequestRecordingTidal(parent, stateMap)};
    });
    providers->setActiveProvider(QStringLiteral("TIDAL"));
    librarian::Track track;
    // The path is local and the uri is the service's. The row of the list knows only the uri, so
    // that is what ties the two together.
    track.m_path.setValue("/cache/two.flac");
    track.m_uri.setValue("streaming://TIDAL/Track/2");
    track.m_metaDataText17.setValue("TIDAL");
    track.m_metaDataFlag16.setValue(true);
    track.m_key.setValue(3);
    track.m_bpmAnalyzed.setValue(127.6);
    track.m_metaDataInteger10.setValue(1);
    ASSERT_EQ(track.store(false, *streaming->connection()), 0);
    StreamingCollectionModel* model = showList(*providers);
    const QModelIndex downloaded = model->index(2, 0);
    const QModelIndex other = model->index(1, 0);
    EXPECT_FALSE(model->data(downloaded, AbstractCollectionModel::Key).toString().isEmpty());
    // The analysed tempo of 127.6 is shown as a whole number, rounded and not cut off: cutting
    // would give 127.
    EXPECT_EQ(model->data(downloaded, AbstractCollectionModel::Bpm).toString(), QStringLiteral("128"));
    EXPECT_TRUE(model->data(downloaded, AbstractCollectionModel::PlayedLastSession).toBool());
    EXPECT_EQ(model->data(other, AbstractCollectionModel::Bpm).toString(), QString()) << "no row, no tempo";
    EXPECT_FALSE(model->data(other, AbstractCollectionModel::PlayedLastSession).toBool());
}

// The load-to-deck menu opens for exactly one selected row the service lets be played, and
// never while the DJ records.
TEST_F(StreamingDeckTrackingTest, TheLoadToDeckMenuOpensForOnePlayableRowWhenNotRecording)
{
    make([](StateMap* stateMap, QObject* parent) -> std::vector<StreamingProvider*> {
        return {new RequestRecordingTidal(parent, stateMap)};
    });
    // Created here because the fixture's SetUp does not, and the check below reports its answer
    // through this property.
    map->createProperty(QByteArray("/Qml/ShowLoadToDeckMenu"),
                        StateValue::makeTwoStateValue("Hide", "Show", false), true);
    providers->setActiveProvider(QStringLiteral("TIDAL"));
    StreamingCollectionModel* model = showList(*providers);
    QItemSelectionModel* selection = providers->streamingCollectionController()->collectionSelectionModel();
    const auto check = translatorCast<ActionTriggerTranslator>(
        map->findProperty("/Client/Librarian/StreamingProviders/StreamingPreLoadCheck"));
    ASSERT_TRUE(check);
    struct Case
    {
        std::vector<int> selected;
        bool recording;
        bool menu;
    };
    // Rows 1 and 2 can play, so either one alone opens the menu. Row 0 cannot play, two rows are
    // too many and none is too few. The last case repeats the first while recording and must stay
    // closed.
    for (const Case& each : std::vector<Case>{{{1}, false, true},
                                              {{2}, false, true},
                                              {{0}, false, false},
                                              {{1, 2}, false, false},
                                              {{}, false, false},
                                              {{1}, true, false}}) {
        set("/Engine/Mixer/Recorder/Active", each.recording);
        set("/Qml/ShowLoadToDeckMenu", false);
        // select() with these flags adds to the selection, so the rows of the round before have to
        // be cleared.
        selection->clearSelection();
        for (int row : each.selected)
            selection->select(model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        check->trigger();
        EXPECT_EQ(on("/Qml/ShowLoadToDeckMenu"), each.menu)
            << each.selected.size() << " rows, recording " << each.recording;
        // The trigger has to be off again once it is handled, so that the next pull counts as a
        // change.
        EXPECT_FALSE(check->state());
    }
}

// With the browser set to hide on a load, asking for a service's track puts the decks back on
// the screen, unless a recording keeps the load from happening at all.
TEST_F(StreamingDeckTrackingTest, ALoadHidesTheBrowserWhenThePlayerIsSetSo)
{
    make([](StateMap* stateMap, QObject* parent) -> std::vector<StreamingProvider*> {
        return {new RequestRecordingTidal(parent, stateMap)};
    });
    map->createProperty(QByteArray("/GUI/ShowBrowseView"),
                        StateValue::makeTwoStateValue("Hide", "Show", false), true);
    // This setting is a text property holding the word "true" or "false" and not a two-state one,
    // so configure() below writes words.
    map->createProperty(QByteArray("/Configuration/HideBrowserOnTrackLoad"),
                        StateValue::makeStringValue("false"), true);
    providers->setActiveProvider(QStringLiteral("TIDAL"));
    showList(*providers);
    const auto configure = [&](bool hide) {
        translatorCast<StringTranslator>(map->findProperty("/Configuration/HideBrowserOnTrackLoad"))
            ->setString(hide ? QStringLiteral("true") : QStringLiteral("false"));
    };
    struct Case
    {
        bool hide;
        bool recording;
        bool byUri;
        bool browserAfter;
    };
    // The first case shows that the browser stays when the setting is off. The next two show it
    // hidden, once for a load by row and once by uri. The last two repeat these while recording:
    // the load is refused, so the browser stays open.
    for (const Case& each : std::vector<Case>{{false, false, false, true},
                                              {true, false, false, false},
                                              {true, false, true, false},
                                              {true, true, false, true},
                                              {true, true, true, true}}) {
        configure(each.hide);
        set("/Engine/Mixer/Recorder/Active", each.recording);
        set("/GUI/ShowBrowseView", true);
        if (each.byUri)
            providers->getAndLoadTrackByUri(QStringLiteral("streaming://TIDAL/Track/2"), 1, -1, false);
        else
            providers->getAndLoadTrack(1, 1, false);
        EXPECT_EQ(on("/GUI/ShowBrowseView"), each.browserAfter)
            << "hide " << each.hide << " recording " << each.recording << " by uri " << each.byUri;
    }
}

// The screens hear the loading states of the service on show, never those of another one.
TEST_F(StreamingDeckTrackingTest, OnlyTheActiveServicesLoadingStatesReachTheScreens)
{
    RequestRecordingTidal* tidal = nullptr;
    make([&tidal](StateMap* stateMap, QObject* parent) -> std::vector<StreamingProvider*> {
        tidal = new RequestRecordingTidal(parent, stateMap);
        return {tidal};
    });
    providers->setActiveProvider(QStringLiteral("TIDAL"));
    qm25test::SignalSpy search(providers.get(), &StreamingProvidersController::searchLoadingStatus);
    qm25test::SignalSpy list(providers.get(), &StreamingProvidersController::trackListLoadingStatus);
    // Both names are sent through the same service object, so it is the name inside the signal,
    // and not the sender, that decides what is passed on.
    emit tidal->searchLoadingStatus(QStringLiteral("SoundCloud"), 1);
    emit tidal->trackListLoadingStatus(QStringLiteral("SoundCloud"), 1);
    emit tidal->searchLoadingStatus(QStringLiteral("TIDAL"), 2);
    emit tidal->trackListLoadingStatus(QStringLiteral("TIDAL"), 1);
    // Gives queued deliveries time to arrive, so that a state wrongly passed on would show up in
    // the counts below.
    QTest::qWait(50);
    ASSERT_EQ(search.count(), 1);
    EXPECT_EQ(search[0], (QList<QVariant>{QStringLiteral("TIDAL"), 2}));
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list[0], (QList<QVariant>{QStringLiteral("TIDAL"), 1}));
}

} // namespace
