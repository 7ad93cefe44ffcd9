// The zone output and the browser's preview as a DJ uses them: the GUI writes the library's
// properties, the mixer renders, and the zone and headphone outputs are measured.
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/Track.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "core/tests/StateTreeTestSupport.h"
#include "engine/audiofile/veyAudioFormatReader.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/track/ITrackData.h"
#include "engine/mixer/Mixer.h"
#include "engine/mixer/MixerControl.h"
#include "engine/mixer/ZonePlayer.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/PreviewController.h"
#include "library/controllers/ZonePlayerController.h"
#include "library/tests/CollectionTestSupport.h"
#include "library/tests/JobTestSupport.h"
#include "library/tests/LibraryNodeFixture.h"
#include "library/tests/SilentWav.h"
#include "translators/MappingTranslators.h"
#include "translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

using jobtest::waitUntil;

namespace {

constexpr unsigned Block = 512;
// The fixtures are mono: the players put them on both sides at -3 dB.
const double MonoGain = std::sqrt(0.5);

class ZoneAndPreviewPlayerTest : public testsupport::LibraryNodeTest
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }

    void SetUp() override
    {
        LibraryTest::SetUp();
        m_librarian->addDefaultDevice(folder("internal"));
        database = m_librarian->databaseOfType(folder("internal"), 1);
        ASSERT_TRUE(database);
    }
    void TearDown() override
    {
        mixer.reset();
        engine.reset();
        LibraryNodeTest::TearDown();
    }

    void build(bool zoneOut, bool console = false)
    {
        const auto flag = [this](const char* key, bool on) {
            map->createProperty(QByteArray("/Configuration/") + key,
                                StateValue::makeString(on ? "true" : "false"), true);
        };
        map->createProperty(QByteArray("/Configuration/NumberOfDecks"),
                            StateValue::makeIntegerWithDefault(4, 0, 8), true);
        flag("ZoneOut", zoneOut);
        flag("Preview", true);
        flag("Console", console);
        flag("InternalMixerMode", true);
        map->createProperty(QByteArray("/Client/SupportedFileTypes"), StateValue::fromQStringList({".wav"}),
                            true);
        // Deck 4's controls, which the zone borrows.
        for (const char* trigger : {"Unload", "Track/PreviousTrack", "Track/NextTrack"})
            map->createProperty(QByteArray("/Engine/Deck4/") + trigger,
                                StateValue::makeActionTriggerValue("", ""), true);
        buildLibraryNode(map);
        // The engine comes after the library, as the client builds them, and hosts its players.
        engine = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Engine", map);
        mixer = vey::makeRefcounted<MixerControl>(
            engine.get(), map, vey::refptr<MixerPlayerController>(controller->zoneOutController()),
            vey::refptr<MixerPlayerController>(controller->previewController()));
        mixer->mixer()->setSampleRate(44100.0, Block);
    }

    // A track of the library whose file is a WAV of that level and length.
    QString storeTrack(const QString& name, double level, quint32 frames)
    {
        const QString path = dir.path() + "/" + name + ".wav";
        if (level >= 0.0)
            qm25test::writeWav(path, frames, level);
        librarian::Track track;
        track.m_path.setValue(path.toStdString());
        track.m_title.setValue(name.toStdString());
        EXPECT_EQ(track.store(false, *database->connection()), 0);
        return path;
    }
    // The whole library, as the browser shows it, with its drive.
    std::shared_ptr<librarian::TrackCollection> showAll()
    {
        LibrarianCollectionController& browser = *controller->collectionController();
        CollectionJob::Settings settings;
        settings.collectionType = 1;
        settings.databaseType = 1;
        settings.device = m_librarian->deviceForPath(folder("internal"));
        browser.startNewCollectionJob(settings);
        const auto shown = browser.displayedCollection();
        EXPECT_TRUE(waitUntil([&] { return shown->isComplete() && !browser.currentJobBeacon(); }));
        QCoreApplication::processEvents();
        return browser.displayedCollection();
    }

    Property* at(const char* path) { return map->findProperty(QByteArray(path)).get(); }
    // The GUI's write of a text property.
    void write(const char* path, const QString& text) { translatorOf(at(path))->setStringValue(text); }

    // One block of the mixer, then the engine's idle step and the GUI's events. Returns the
    // peak of the zone (or, with `headphones`, the headphone) output.
    float block(bool headphones = false)
    {
        for (auto* pair : {&zoneOut, &phonesOut, &mainOut})
            for (auto& channel : *pair)
                std::fill(channel.begin(), channel.end(), 0.0f);
        mixer->mixer()->render(
            {mainOut[0].data(), mainOut[1].data()}, nullptr, {phonesOut[0].data(), phonesOut[1].data()},
            {zoneOut[0].data(), zoneOut[1].data()}, {nullptr, nullptr}, {nullptr, nullptr}, Block);
        mixer->idle();
        QCoreApplication::processEvents();
        const auto& out = headphones ? phonesOut : zoneOut;
        float peak = 0.0f;
        for (const auto& channel : out)
            for (float v : channel)
                peak = std::max(peak, std::fabs(v));
        return peak;
    }
    // Renders until the output's level comes near the file's `level` (within 10 %). The
    // players' files are decoded in the background, so this waits with a deadline.
    bool reaches(double fileLevel, bool headphones = false)
    {
        const double level = fileLevel * MonoGain;
        return waitUntil([&] { return std::fabs(block(headphones) - level) <= 0.1 * std::max(level, 0.01); });
    }

    ZonePlayerController& zone() { return *controller->zoneOutController(); }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    std::shared_ptr<librarian::Database> database;
    QTemporaryDir dir;
    vey::refptr<RefcountedStateNode> engine;
    vey::refptr<MixerControl> mixer;
    std::vector<float> zoneOut[2] = {std::vector<float>(Block), std::vector<float>(Block)};
    std::vector<float> phonesOut[2] = {std::vector<float>(Block), std::vector<float>(Block)};
    std::vector<float> mainOut[2] = {std::vector<float>(Block), std::vector<float>(Block)};
};

} // namespace

TEST_F(ZoneAndPreviewPlayerTest, TheZoneNodeExistsOnlyWithAZoneOutput)
{
    build(false);
    EXPECT_EQ(controller->zoneOutController(), nullptr);
    EXPECT_FALSE(map->hasProperty(QByteArray("/Client/Librarian/ZoneOut/Active")));
    destroyLibraryNode();
    mixer.reset();
    map = statetreetest::makeMap();
    build(true);
    for (const char* name : {"Active", "PreviousTrack", "NextTrack", "Play", "PlayState", "ZoneCrossfadeTime",
                             "TimeViewMode", "CurrentTime", "RemainingTime", "ZoneTrackLength"})
        EXPECT_TRUE(map->hasProperty(QByteArray("/Client/Librarian/ZoneOut/") + name)) << name;
    EXPECT_EQ(translatorOf(at("/Client/Librarian/ZoneOut/ZoneCrossfadeTime"))->string(), "3 Sec");
    // The crossfade follows the setting in output frames.
    deckprops::setNormalized(at("/Client/Librarian/ZoneOut/ZoneCrossfadeTime"), 0.25f);
    at("/Client/Librarian/ZoneOut/ZoneCrossfadeTime")->notifyStateObservers();
    EXPECT_EQ(zone().player().crossfadeLength(), 132300u);
}

TEST_F(ZoneAndPreviewPlayerTest, TheZonePlaysASnapshotOfTheChosenListTrackAfterTrack)
{
    const QString first = storeTrack("First", 0.25, 6 * Block);
    storeTrack("Second", 0.5, 6 * Block);
    build(true);
    for (const char* trigger : {"PreviousTrack", "NextTrack", "Play"})
        EXPECT_FALSE(deckprops::editable(at(QByteArray("/Client/Librarian/ZoneOut/") + trigger)));

    const auto source = showAll();
    ASSERT_EQ(source->count(), 2u);
    // Every pool thread is kept busy, so the first load is still running when the second start
    // comes, however fast the machine loads a track.
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    QSemaphore busy;
    QSemaphore release;
    for (int i = 0; i < threads; ++i)
        pool.start([&busy, &release] {
            busy.release();
            release.acquire();
        });
    busy.acquire(threads);
    zone().setTrackCollection(source);
    EXPECT_EQ(zone().collectionController()->currentItemIndex(), 0);
    EXPECT_EQ(zone().currentTrackPath(), first);
    // One load at a time: a second start while the first runs loads nothing else.
    EXPECT_TRUE(zone().loading());
    zone().collectionController()->setCurrentIndex(1);
    zone().loadSelectedTrack();
    EXPECT_EQ(zone().currentTrackPath(), first);
    release.release(threads);
    zone().collectionController()->setCurrentIndex(0);
    ASSERT_TRUE(waitUntil([&] { return !zone().loading(); }));
    for (const char* trigger : {"PreviousTrack", "NextTrack", "Play"})
        EXPECT_TRUE(deckprops::editable(at(QByteArray("/Client/Librarian/ZoneOut/") + trigger))) << trigger;
    // The user's later edits of the list do not reach the zone.
    source->setTrackIds({});
    EXPECT_EQ(zone().collectionController()->displayedCollection()->count(), 2u);

    deckprops::setOn(at("/Client/Librarian/ZoneOut/Active"), true);
    EXPECT_TRUE(deckprops::isOn(at("/Engine/Deck4/Unload")));
    EXPECT_TRUE(deckprops::isOn(at("/Engine/Mixer/Zone/Active")));
    EXPECT_FALSE(deckprops::editable(at("/Engine/Deck4/Track/PreviousTrack")));
    EXPECT_FALSE(deckprops::editable(at("/Engine/Deck4/Track/NextTrack")));
    EXPECT_EQ(block(), 0.0f) << "on, but not playing yet";

    // Play: the first track at its level, then on its end the second one at its own.
    deckprops::setOn(at("/Client/Librarian/ZoneOut/Play"), true);
    EXPECT_TRUE(reaches(0.25));
    EXPECT_TRUE(deckprops::isOn(at("/Client/Librarian/ZoneOut/PlayState")));
    EXPECT_TRUE(reaches(0.5)) << "the second track follows the first";
    EXPECT_EQ(zone().collectionController()->currentItemIndex(), 1);

    // Off: the zone falls silent, its list empties and deck 4 gets its controls back.
    deckprops::setOn(at("/Client/Librarian/ZoneOut/Active"), false);
    EXPECT_TRUE(reaches(0.0));
    EXPECT_TRUE(waitUntil([&] {
        block();
        return !deckprops::isOn(at("/Engine/Mixer/Zone/Active"));
    })) << "the player's answer to the deactivation switches the zone channel off";
    EXPECT_FALSE(deckprops::isOn(at("/Client/Librarian/ZoneOut/PlayState")));
    EXPECT_EQ(zone().collectionController()->model()->rowCount(), 0);
    EXPECT_TRUE(deckprops::editable(at("/Engine/Deck4/Track/NextTrack")));
}

TEST_F(ZoneAndPreviewPlayerTest, FailingFilesAreSkippedAFewTimesOnly)
{
    // Named so that the rows come in the order stored.
    storeTrack("A Missing", -1.0, 0);
    storeTrack("B Missing", -1.0, 0);
    const QString good = storeTrack("C Good", 0.5, 6 * Block);
    storeTrack("D Missing", -1.0, 0);
    build(true);
    zone().setTrackCollection(showAll());
    // Two failures are skipped to the good third row.
    ASSERT_TRUE(waitUntil([&] { return zone().currentTrackPath() == good && !zone().loading(); }));
    EXPECT_EQ(zone().collectionController()->currentItemIndex(), 2);

    // A list of nothing but failures stops after as many skips as it has rows less one.
    auto missing = showAll();
    missing->setTrackIds({missing->idAt(0), missing->idAt(1), missing->idAt(3)});
    zone().setTrackCollection(missing);
    ASSERT_TRUE(waitUntil([&] { return !zone().loading(); }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(zone().loading());
    EXPECT_EQ(zone().collectionController()->currentItemIndex(), 2);
}

TEST_F(ZoneAndPreviewPlayerTest, RemovingTheZonesDriveEmptiesIt)
{
    storeTrack("Zone", 0.5, 100 * Block);
    build(true);
    zone().setTrackCollection(showAll());
    ASSERT_TRUE(waitUntil([&] { return !zone().loading(); }));
    deckprops::setOn(at("/Client/Librarian/ZoneOut/Active"), true);
    deckprops::setOn(at("/Client/Librarian/ZoneOut/Play"), true);
    ASSERT_TRUE(reaches(0.5));

    const QString drive = QString::fromStdString(m_librarian->deviceForPath(folder("internal"))->path());
    for (const QString& other : {drive.toUpper(), drive + "2", QString::fromStdString(media("usb1"))}) {
        zone().deviceRemoved(other);
        EXPECT_EQ(zone().collectionController()->model()->rowCount(), 1) << other.toStdString();
    }
    EXPECT_TRUE(reaches(0.5)) << "another drive went";
    zone().deviceRemoved(drive);
    EXPECT_EQ(zone().collectionController()->model()->rowCount(), 0);
    EXPECT_FALSE(zone().player().mainStream().hasData()) << "the player let go of the file";
    EXPECT_TRUE(reaches(0.0));
}

TEST_F(ZoneAndPreviewPlayerTest, APathWrittenByTheBrowserIsHeardOnTheHeadphones)
{
    const QString path = storeTrack("Preview", 0.5, 40 * Block);
    build(false);
    PreviewController& preview = *controller->previewController();
    EXPECT_TRUE(reaches(0.0, true));

    write("/Client/Librarian/Preview/PreviewTrackPath", path);
    EXPECT_TRUE(deckprops::isOn(at("/Client/Librarian/Preview/PlayState")));
    EXPECT_TRUE(deckprops::isOn(at("/Engine/Mixer/HeadphoneChannel/Preview")));
    EXPECT_TRUE(reaches(0.5, true));
    EXPECT_TRUE(block(false) == 0.0f) << "nothing on the zone output";

    // The same path again plays on without a gap in the source.
    write("/Client/Librarian/Preview/PreviewTrackPath", path);
    EXPECT_TRUE(preview.player().mainStream().hasData());
    EXPECT_TRUE(reaches(0.5, true));

    // "" stops it and lets go of the file.
    write("/Client/Librarian/Preview/PreviewTrackPath", QString());
    EXPECT_FALSE(deckprops::isOn(at("/Client/Librarian/Preview/PlayState")));
    EXPECT_TRUE(reaches(0.0, true));
    EXPECT_TRUE(waitUntil([&] {
        block(true);
        return !preview.player().mainStream().hasData();
    }));

    // Played to its end, the preview clears its path.
    write("/Client/Librarian/Preview/PreviewTrackPath", path);
    EXPECT_TRUE(waitUntil([&] {
        block(true);
        return preview.previewTrackPath().isEmpty();
    }));
    EXPECT_TRUE(reaches(0.0, true));
}

TEST_F(ZoneAndPreviewPlayerTest, AFileThatDoesNotOpenIsReportedAndMarkedUnavailable)
{
    const QString missing = storeTrack("Gone", -1.0, 0);
    build(false);
    // The screen follows the switch's translator: it sees it go on, then off.
    const auto failed = translatorCast<TwoStateTranslator>(at("/Client/Librarian/Preview/FailedToLoad"));
    ASSERT_TRUE(failed);
    QStringList seen;
    QObject::connect(failed.get(), &TwoStateTranslator::valueChanged,
                     [&] { seen << (failed->state() ? "on" : "off"); });
    jobs->jobQueue()->suspend();
    write("/Client/Librarian/Preview/PreviewTrackPath", missing);
    EXPECT_TRUE(waitUntil([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen, (QStringList{"on", "off"}));
    EXPECT_FALSE(deckprops::isOn(at("/Client/Librarian/Preview/PlayState")));
    EXPECT_FALSE(jobtest::jobNodeNamed(*map, "Updating Track Availability").isEmpty());
    EXPECT_TRUE(reaches(0.0, true));
}

TEST_F(ZoneAndPreviewPlayerTest, AConsolesPreviewHasItsTrimAndVolume)
{
    for (const bool console : {false, true}) {
        build(false, console);
        EXPECT_EQ(map->hasProperty(QByteArray("/Client/Librarian/Preview/Trim/Knob")), console);
        EXPECT_EQ(controller->previewController()->trimNode() != nullptr, console);
        EXPECT_EQ(controller->previewController()->volumeNode() != nullptr, console);
        mixer.reset();
        destroyLibraryNode();
        map = statetreetest::makeMap();
    }
}
