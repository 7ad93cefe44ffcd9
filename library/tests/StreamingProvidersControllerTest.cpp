// The streaming services as the library sees them: a track asked for by its uri is fetched
// from the service (a fake on loopback), downloaded and loaded to the deck, which plays again.
#include "Librarian/tests/LibrarianTestSupport.h"
#include "library/tests/JobTestSupport.h"
#include "streaming/tests/LoopbackHttpServer.h"

#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "engine/deck/track/ITrackData.h"
#include "engine/host/veyDeviceManager.h"
#include "engine/root/TesselTimer.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/StreamingProvidersController.h"
#include "library/jobs/JobController.h"
#include "network/nfs/veyNfs.h"
#include "streaming/providers/StreamingProvider.h"
#include "streaming/providers/TidalProvider.h"
#include "translators/MappingTranslators.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

class StreamingProvidersControllerTest : public testsupport::LibraryTest
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }

    void SetUp() override
    {
        LibraryTest::SetUp();
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        QSettings().clear();
        QSettings().setValue(QStringLiteral("Streaming/Tidal/ApiBase"),
                             QString::fromStdString(service.url("/v1/")));
        map->createProperty(QByteArray("/Configuration/NumberOfDecks"),
                            StateValue::makeIntegerWithDefault(2, 0, 4), true);
        for (int deck = 1; deck <= 2; ++deck) {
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
        }
        client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        jobs = vey::makeRefcounted<JobController>(map);
        librarianController = LibrarianController::create(client.get(), map, {}, {}, m_librarian, jobs.get(),
                                                          QStringLiteral("Halcyon Library"), 1, {}, {});
    }
    void TearDown() override
    {
        if (librarianController)
            librarianController->setStreamingProvidersController(nullptr);
        providers.reset();
        if (librarianController)
            librarianController->detach(true);
        librarianController.reset();
        jobs.reset();
        client.reset();
        QSettings().clear();
        LibraryTest::TearDown();
    }

    void serveTrack(std::size_t bytes)
    {
        const std::string manifest =
            QByteArray::fromStdString(R"({"urls":[")" + service.url("/audio") + R"("],"codecs":"FLAC"})")
                .toBase64()
                .toStdString();
        service.route("/v1/tracks/5", {200, "OK", {}, R"({"id":5,"title":"Five","duration":1})"});
        service.route(
            "/v1/tracks/5/playbackinfopostpaywall",
            {200,
             "OK",
             {},
             R"({"audioQuality":"HIGH","manifestMimeType":"application/vnd.tidal.bts","manifest":")" +
                 manifest + R"("})"});
        service.route("/audio", {200, "OK", {}, std::string(bytes, 'f')});
    }
    QString text(const char* path) { return map->propertyVariant(QLatin1String(path)).toString(); }
    bool on(const char* path)
    {
        const auto flag = translatorCast<TwoStateTranslator>(map->findProperty(path));
        return flag && flag->state();
    }

    LoopbackHttpServer service;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> client;
    vey::refptr<JobController> jobs;
    vey::refptr<LibrarianController> librarianController;
    vey::refptr<StreamingProvidersController> providers;
};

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
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("TIDAL"));
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("Beatport LINK"));
    EXPECT_EQ(model->index(2, 0).data().toString(), QStringLiteral("SoundCloud"));

    auto* tidal = qobject_cast<StreamingProvider*>(providers->getProvider(QStringLiteral("TIDAL")));
    ASSERT_TRUE(tidal);
    QSignalSpy started(tidal, &StreamingProvider::downloadStarted);

    providers->getAndLoadTrackByUri(QStringLiteral("streaming://TIDAL/Track/5"), 2, -1, true);
    EXPECT_TRUE(on("/Engine/Deck2/PlayAfterDownload"));
    EXPECT_TRUE(on("/Engine/Deck2/PreparingDownload"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text("/Engine/Deck2/Track/TrackName").isEmpty(); }, 10000));
    const QString path = text("/Engine/Deck2/Track/TrackName");
    EXPECT_TRUE(path.endsWith(QStringLiteral(".flac"))) << path.toStdString();
    EXPECT_EQ(QFile(path).size(), 3000);
    EXPECT_EQ(started.count(), 1);
    EXPECT_FALSE(on("/Engine/Deck2/PlayAfterDownload"));
    EXPECT_TRUE(on("/Engine/Deck2/Play"));
    EXPECT_EQ(providers->downloadedTrackFiles(), QStringList{path});
    EXPECT_TRUE(text("/Engine/Deck1/Track/TrackName").isEmpty());
    EXPECT_FALSE(on("/Engine/Deck2/PreparingDownload"));
    EXPECT_FALSE(on("/Engine/Deck2/Downloading"));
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
            ASSERT_TRUE(map->hasProperty(path.toUtf8())) << path.toStdString();
            EXPECT_EQ(map->propertyVariant(path).toString(), QString());
        }
    providers->setActiveProvider(QStringLiteral("TIDAL"));
    EXPECT_EQ(map->propertyVariant(branch + "ActiveProvider").toString(), QStringLiteral("TIDAL"));
    providers->setActiveProvider(QStringLiteral("Nobody"));
    EXPECT_EQ(providers->activeProviderName(), QStringLiteral("TIDAL"));
}

TEST_F(StreamingProvidersControllerTest, BadUrisAndDecksAreRefusedWithoutARequest)
{
    serveTrack(10);
    providers = vey::makeRefcounted<StreamingProvidersController>(librarianController.get(), map,
                                                                  librarianController.get());
    for (const auto& [uri, deck] : std::vector<std::pair<QString, int>>{{"streaming://TIDAL/5", 1},
                                                                        {"streaming://Nobody/Track/5", 1},
                                                                        {"streaming://TIDAL/Track/5", 0},
                                                                        {"streaming://TIDAL/Track/5", 3},
                                                                        {"streaming://TIDAL/Track/5", -1}})
        providers->getAndLoadTrackByUri(uri, deck, -1, false);
    providers->cancelDownload(7);
    QTest::qWait(200);
    EXPECT_TRUE(service.recorded().empty());
}

// A service that hears what the decks do with its tracks.
class DeckReportingTidal : public TidalProvider
{
public:
    using TidalProvider::TidalProvider;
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
    DeckReportingTidal* tidal = nullptr;
    providers = vey::makeRefcounted<StreamingProvidersController>(
        librarianController.get(), map, librarianController.get(),
        [&tidal](StateMap* stateMap, QObject* parent) -> std::vector<StreamingProvider*> {
            tidal = new DeckReportingTidal(parent, stateMap);
            tidal->startService();
            return {tidal};
        });
    librarianController->setStreamingProvidersController(providers.get());
    providers->getAndLoadTrackByUri(QStringLiteral("streaming://TIDAL/Track/5"), 2, -1, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tidal->heard.isEmpty(); }, 10000));
    EXPECT_EQ(tidal->heard, QStringList{"loaded 1 5"});
    EXPECT_FALSE(text("/Engine/Deck2/Track/TrackUri").isEmpty());

    const auto set = [&](const char* path, bool value) {
        translatorCast<TwoStateTranslator>(map->findProperty(path))->toggle(value);
    };
    set("/Engine/Deck2/Track/PlayPauseLEDState", true);
    const auto position =
        translatorCast<NormalizedFloatTranslator>(map->findProperty("/Engine/Deck2/Track/PlayPosition"));
    position->setValue(0.5f);
    position->setValue(0.6f);
    set("/Engine/Deck2/Track/PlayPauseLEDState", false);
    set("/Engine/Deck2/Track/TrackEndReached", true);
    EXPECT_FALSE(on("/Engine/Deck2/Track/TrackEndReached"));
    translatorCast<StringTranslator>(map->findProperty("/Engine/Deck2/Track/TrackName"))
        ->setString(QString());
    EXPECT_EQ(tidal->heard,
              (QStringList{"loaded 1 5", "plays 1", "at 1 500", "pauses 1", "end 1", "unloaded 1"}));
    EXPECT_TRUE(text("/Engine/Deck2/Track/TrackUri").isEmpty());
}

// ADD ACCOUNT first asks the service's address over the network, behind a modal; the dialog
// of the service's login comes up once it has answered.
TEST_F(StreamingProvidersControllerTest, AddingAnAccountChecksTheNetworkBeforeTheDialog)
{
    QSettings().setValue(QStringLiteral("Streaming/Beatport/ApiBase"),
                         QString::fromStdString(service.url("/bp")));
    service.route("/v1/ping", {200, "OK", {}, "{}"});
    service.route("/bp/health-check/", {200, "OK", {}, "{}"});
    providers = vey::makeRefcounted<StreamingProvidersController>(librarianController.get(), map,
                                                                  librarianController.get());
    QSignalSpy modal(providers.get(), &StreamingProvidersController::showStreamingModal);
    QSignalSpy dismissed(providers.get(), &StreamingProvidersController::dismissStreamingModal);
    QSignalSpy pairing(providers.get(), &StreamingProvidersController::showPairingDialog);
    QSignalSpy login(providers.get(), &StreamingProvidersController::showLoginDialog);
    QSignalSpy noNetwork(providers.get(), &StreamingProvidersController::showNoNetwork);

    providers->showAddAccountDialog(QStringLiteral("TIDAL"));
    ASSERT_EQ(modal.count(), 1);
    EXPECT_EQ(modal[0],
              (QVariantList{"networkcheck:TIDAL", "Connecting to TIDAL", "Checking network connection"}));
    EXPECT_EQ(pairing.count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pairing.count() == 1; }, 10000));
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(dismissed[0][0].toString(), QStringLiteral("networkcheck:TIDAL"));
    EXPECT_EQ(pairing[0][0].toString(), QStringLiteral("TIDAL"));

    providers->showAddAccountDialog(QStringLiteral("Beatport LINK"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return login.count() == 1; }, 10000));
    EXPECT_EQ(login[0][0].toString(), QStringLiteral("Beatport LINK"));
    EXPECT_EQ(pairing.count(), 1);
    EXPECT_EQ(noNetwork.count(), 0);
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
    LoopbackHttpServer::Route dropped{200, "OK", {}, "{}"};
    dropped.closeAfter = 0;
    service.route("/bp/health-check/", dropped);
    providers = vey::makeRefcounted<StreamingProvidersController>(librarianController.get(), map,
                                                                  librarianController.get());
    std::atomic<int> pauses{0};
    providers->setPingPause([&](std::chrono::milliseconds length) {
        EXPECT_EQ(length, std::chrono::milliseconds(1000));
        ++pauses;
    });
    QSignalSpy login(providers.get(), &StreamingProvidersController::showLoginDialog);
    QSignalSpy noNetwork(providers.get(), &StreamingProvidersController::showNoNetwork);
    QSignalSpy dismissed(providers.get(), &StreamingProvidersController::dismissStreamingModal);

    providers->showAddAccountDialog(QStringLiteral("Beatport LINK"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return noNetwork.count() == 1; }, 10000));
    EXPECT_EQ(service.recorded().size(), 5u);
    EXPECT_EQ(pauses.load(), 5);
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(login.count(), 0);

    // The user gives up while the first attempt is under way.
    std::atomic<bool> cancelled{false};
    providers->setPingPause([&](std::chrono::milliseconds) {
        while (!cancelled)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    providers->showAddAccountDialog(QStringLiteral("Beatport LINK"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.recorded().size() == 6; }, 10000));
    providers->streamingModalCancelled(QStringLiteral("networkcheck:Beatport LINK"));
    cancelled = true;
    QTest::qWait(300);
    EXPECT_EQ(service.recorded().size(), 6u);
    EXPECT_EQ(noNetwork.count(), 1);
    EXPECT_EQ(login.count(), 0);
}

} // namespace
