// The deck panel's own parts as a DJ reaches them by touch: the sampler's two banks of pads, its
// rows and buses, a sample chosen in the browser for a pad; the track skip under CONTINUE; and
// the sweep knob as the wash in the effect view.

#include "gui/tests/SkinLibraryFixture.h"

#include "library/controllers/LibrarianCollectionController.h"
#include "library/models/LibrarianCollectionModel.h"
#include "translators/IntegerTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"

#include <QFileInfo>
#include <QItemSelectionModel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using skintest::SkinHarness;

// Deck 1's sampler as the clip deck publishes it: sixteen pads in four rows, four buses.
void addSampler(SkinHarness& skin)
{
    StateMap* map = skin.map.get();
    const auto add = [&](const QString& path, const State& value) {
        map->createProperty(path.toUtf8(), value, true);
    };
    const QString deck = QStringLiteral("/Engine/Deck1/");
    add(deck + "Type", StateValue::fromQStringListWithIndex(0, 0, {"Track", "ClipDeck"}, false));
    for (int pad = 1; pad <= 16; ++pad) {
        const QString base = deck + QStringLiteral("Sampler/Pad%1/").arg(pad);
        add(base + "Play", StateValue::makeIntegerWithDefault(0, 0, 127));
        add(base + "PlayState", StateValue::makeTwoStateValue("Stop", "Play", false));
        add(base + "Filled", StateValue::makeTwoStateValue("No", "Yes", false));
        add(base + "Name", StateValue::makeString(""));
        add(base + "PadColor", StateValue::makeColor(QColor(Qt::transparent)));
        add(base + "NewSamplePath", StateValue::makeString(""));
        add(base + "SamplePath", StateValue::makeString(""));
    }
    for (int n = 1; n <= 4; ++n) {
        const QString row = deck + QStringLiteral("Sampler/Row%1").arg(n);
        add(row + "Play", StateValue::makeActionTriggerValue("Stop", "Play"));
        add(row + "PlayState", StateValue::makeTwoStateValue("Stop", "Play", false));
        const QString bus = deck + QStringLiteral("Sampler/Bus%1").arg(n);
        add(bus + "Level", StateValue::makeNormalizedFloat("%f", 0, 0, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f));
        add(bus + "Mute", StateValue::makeTwoStateValue("Off", "On", false));
        add(bus + "Solo", StateValue::makeTwoStateValue("Off", "On", false));
        add(bus + "Meter", StateValue::makeNormalizedFloat("%f", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f));
    }
}

int deckType(const SkinHarness& skin)
{
    return translatorCast<StringListTranslator>(skin.map->findProperty(QStringLiteral("/Engine/Deck1/Type")))
        ->currentIndex();
}

int padPlay(const SkinHarness& skin, int pad)
{
    return translatorCast<IntegerTranslator>(
               skin.map->findProperty(QStringLiteral("/Engine/Deck1/Sampler/Pad%1/Play").arg(pad)))
        ->getUnnormalized();
}

bool enabled(const SkinHarness& skin, const QString& name)
{
    QQuickItem* item = skin.item(name);
    return item && item->isEnabled();
}

QString label(const SkinHarness& skin, const QString& name)
{
    QQuickItem* item = skin.item(name);
    return item ? item->property("text").toString() : QString();
}

TEST(SkinDeckParts, BothBanksRowsAndBusesAreReachedByTouchOnAClipDeck)
{
    SkinHarness skin;
    addSampler(skin);
    skin.setOn(QStringLiteral("/Engine/Deck1/Sampler/Pad10/Filled"), true);
    skin.setText("/Engine/Deck1/Sampler/Pad10/Name", QStringLiteral("Snare Roll"));
    skin.load();
    skin.tap(QStringLiteral("closeSourceMenu"));

    skin.tap(QStringLiteral("padModeSampler1"));
    for (int pad = 1; pad <= 8; ++pad)
        EXPECT_TRUE(skin.visible(QStringLiteral("samplerPad1_%1").arg(pad))) << pad;
    EXPECT_FALSE(skin.visible(QStringLiteral("samplerPad1_9")));
    // The deck plays its track: the pads stay dark and say why, until it is a clip deck.
    EXPECT_TRUE(skin.visible(QStringLiteral("samplerHint1")));
    EXPECT_FALSE(enabled(skin, QStringLiteral("samplerLoad1")));
    EXPECT_FALSE(enabled(skin, QStringLiteral("samplerRow1_1")));
    skin.tap(QStringLiteral("clipDeck1"));
    EXPECT_EQ(deckType(skin), 1);
    EXPECT_FALSE(skin.visible(QStringLiteral("samplerHint1")));

    skin.tap(QStringLiteral("samplerBank1"));
    EXPECT_FALSE(skin.visible(QStringLiteral("samplerPad1_1")));
    for (int pad = 9; pad <= 16; ++pad)
        EXPECT_TRUE(skin.visible(QStringLiteral("samplerPad1_%1").arg(pad))) << pad;
    EXPECT_EQ(label(skin, QStringLiteral("samplerPad1_10")), QStringLiteral("Snare Roll"));
    EXPECT_FALSE(enabled(skin, QStringLiteral("samplerPad1_9"))) << "an empty pad has nothing to play";
    // A filled pad plays while held, at full velocity.
    skin.press(QStringLiteral("samplerPad1_10"));
    EXPECT_EQ(padPlay(skin, 10), 127);
    skin.release(QStringLiteral("samplerPad1_10"));
    EXPECT_EQ(padPlay(skin, 10), 0);
    // The row buttons of the second bank play rows 3 and 4.
    EXPECT_TRUE(skin.visible(QStringLiteral("samplerRow1_4")));
    EXPECT_FALSE(skin.visible(QStringLiteral("samplerRow1_1")));
    QSignalSpy row3(skin.flag(QStringLiteral("/Engine/Deck1/Sampler/Row3Play")).get(), SIGNAL(toggled()));
    QSignalSpy row4(skin.flag(QStringLiteral("/Engine/Deck1/Sampler/Row4Play")).get(), SIGNAL(toggled()));
    skin.tap(QStringLiteral("samplerRow1_3"));
    EXPECT_GT(row3.count(), 0) << "row 3 is not played";
    EXPECT_EQ(row4.count(), 0);
    skin.setOn(QStringLiteral("/Engine/Deck1/Sampler/Row3PlayState"), true);
    EXPECT_TRUE(skin.item(QStringLiteral("samplerRow1_3"))->property("lit").toBool());

    skin.tap(QStringLiteral("samplerBuses1"));
    EXPECT_FALSE(skin.visible(QStringLiteral("samplerPad1_10")));
    skin.tap(QStringLiteral("samplerBusMute1_2"));
    skin.tap(QStringLiteral("samplerBusSolo1_4"));
    EXPECT_TRUE(skin.isOn(QStringLiteral("/Engine/Deck1/Sampler/Bus2Mute")));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/Engine/Deck1/Sampler/Bus1Mute")));
    EXPECT_TRUE(skin.isOn(QStringLiteral("/Engine/Deck1/Sampler/Bus4Solo")));
    // A drag to the left along bus 3's level turns it down.
    const auto level = translatorCast<NormalizedFloatTranslator>(
        skin.map->findProperty(QStringLiteral("/Engine/Deck1/Sampler/Bus3Level")));
    const QPoint from = skin.centre(QStringLiteral("samplerBusLevel1_3"));
    QTest::touchEvent(skin.gui.get(), skin.touch).press(0, from, skin.gui.get());
    for (int step = 1; step <= 5; ++step)
        QTest::touchEvent(skin.gui.get(), skin.touch).move(0, from - QPoint(8 * step, 0), skin.gui.get());
    QTest::touchEvent(skin.gui.get(), skin.touch).release(0, from - QPoint(40, 0), skin.gui.get());
    EXPECT_LT(level->value(), 0.9f);
    skin.tap(QStringLiteral("samplerBuses1"));
    EXPECT_TRUE(skin.visible(QStringLiteral("samplerPad1_10")));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// Back to the track's start works on a loaded deck; the next track needs the list's runner,
// which publishes its progress per deck: without it NEXT stays dark.
TEST(SkinDeckParts, TheTrackSkipGoesBackOnALoadedDeckAndOnOnlyWithTheListsRunner)
{
    SkinHarness skin;
    for (int deck = 1; deck <= 2; ++deck) {
        const QString base = QStringLiteral("/Engine/Deck%1/Track/").arg(deck);
        skin.map->createProperty((base + "SongLoaded").toUtf8(),
                                 StateValue::makeTwoStateValue("No Song", "Song Loaded", false), true);
        for (const char* skip : {"PreviousTrack", "NextTrack"})
            skin.map->createProperty((base + skip).toUtf8(), StateValue::makeActionTriggerValue("Off", "On"),
                                     true);
    }
    skin.load();
    skin.tap(QStringLiteral("closeSourceMenu"));
    EXPECT_FALSE(enabled(skin, QStringLiteral("previousTrack2"))) << "no track to go back in";
    skin.setOn(QStringLiteral("/Engine/Deck2/Track/SongLoaded"), true);
    QSignalSpy previous(skin.flag(QStringLiteral("/Engine/Deck2/Track/PreviousTrack")).get(), SIGNAL(toggled()));
    QSignalSpy otherDeck(skin.flag(QStringLiteral("/Engine/Deck1/Track/PreviousTrack")).get(), SIGNAL(toggled()));
    skin.tap(QStringLiteral("previousTrack2"));
    EXPECT_GT(previous.count(), 0);
    EXPECT_EQ(otherDeck.count(), 0);
    EXPECT_FALSE(enabled(skin, QStringLiteral("nextTrack2")));

    skin.map->createProperty(QByteArray("/Engine/AutoPlayControl/AdvanceProgress2"),
                             StateValue::makeNormalizedFloat("%.0f", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f), true);
    ASSERT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return enabled(skin, QStringLiteral("nextTrack2"));
    }));
    QSignalSpy next(skin.flag(QStringLiteral("/Engine/Deck2/Track/NextTrack")).get(), SIGNAL(toggled()));
    skin.tap(QStringLiteral("nextTrack2"));
    EXPECT_GT(next.count(), 0);
    // CONTINUE lights with the preference the status bar switches.
    const QColor dim = skin.item(QStringLiteral("autoPlayState2"))->property("color").value<QColor>();
    skin.tap(QStringLiteral("continueButton"));
    EXPECT_NE(skin.item(QStringLiteral("autoPlayState2"))->property("color").value<QColor>(), dim);
}

TEST(SkinDeckParts, TheWashIsTheSweepKnobsOtherEffectInTheEffectView)
{
    SkinHarness skin;
    skin.setText("/Configuration/SweepFx/Wash", QStringLiteral("true"));
    for (int channel = 1; channel <= 2; ++channel) {
        const QString base = QStringLiteral("/Engine/Mixer/Channel%1/SweepFx/").arg(channel);
        skin.map->createProperty((base + "Type").toUtf8(), StateValue::makeIntegerWithDefault(0, 0, INT_MAX),
                                 true);
        skin.map->createProperty((base + "Value").toUtf8(),
                                 StateValue::makeNormalizedFloat("%.0f %", 0, 0, 0.5f, 0.5f, -100.0f, 100.0f, -1.0f),
                                 true);
    }
    skin.load();
    skin.tap(QStringLiteral("closeSourceMenu"));
    skin.tap(QStringLiteral("effectsButton"));
    ASSERT_TRUE(skin.visible(QStringLiteral("djFxView")));
    const auto type = translatorCast<IntegerTranslator>(
        skin.map->findProperty(QStringLiteral("/Engine/Mixer/Channel2/SweepFx/Type")));
    EXPECT_FALSE(enabled(skin, QStringLiteral("sweepFilter2"))) << "the knob does nothing with no effect chosen";

    skin.tap(QStringLiteral("sweepWashOn2"));
    EXPECT_EQ(type->getUnnormalized(), 2);
    EXPECT_TRUE(enabled(skin, QStringLiteral("sweepFilter2")));
    EXPECT_TRUE(skin.item(QStringLiteral("sweepWashOn2"))->property("lit").toBool());
    EXPECT_FALSE(skin.item(QStringLiteral("sweepFilterOn2"))->property("lit").toBool());
    // The filter takes the knob from the wash; a second tap on the lit one leaves the knob idle.
    skin.tap(QStringLiteral("sweepFilterOn2"));
    EXPECT_EQ(type->getUnnormalized(), 1);
    skin.tap(QStringLiteral("sweepFilterOn2"));
    EXPECT_EQ(type->getUnnormalized(), 0);
    EXPECT_EQ(translatorCast<IntegerTranslator>(
                  skin.map->findProperty(QStringLiteral("/Engine/Mixer/Channel1/SweepFx/Type")))
                  ->getUnnormalized(),
              0);
}

TEST(SkinDeckParts, WithoutTheWashBuiltTheEffectViewOffersTheFilterAlone)
{
    SkinHarness skin;
    skin.map->createProperty(QByteArray("/Engine/Mixer/Channel1/SweepFx/Type"),
                             StateValue::makeIntegerWithDefault(0, 0, INT_MAX), true);
    skin.map->createProperty(QByteArray("/Engine/Mixer/Channel1/SweepFx/Value"),
                             StateValue::makeNormalizedFloat("%.0f %", 0, 0, 0.5f, 0.5f, -100.0f, 100.0f, -1.0f),
                             true);
    skin.load();
    skin.tap(QStringLiteral("closeSourceMenu"));
    skin.tap(QStringLiteral("effectsButton"));
    EXPECT_TRUE(skin.visible(QStringLiteral("sweepFilterOn1")));
    EXPECT_FALSE(skin.visible(QStringLiteral("sweepWashOn1")));
}

// The browser over a real library, opened from a pad.
class SkinDeckPartsLoad : public skintest::SkinLibraryTest
{
protected:
    void SetUp() override
    {
        SkinLibraryTest::SetUp();
        addTracks({"Kick Loop", "Vocal Hit"}, ".wav");
    }
};

TEST_F(SkinDeckPartsLoad, LoadThenAPadOpensTheBrowserAndTheChosenTrackGoesIntoThatPad)
{
    createDeckProperties();
    addSampler(skin);
    buildLibraryNode(skin.map);
    loadSkin();
    skin.tap(QStringLiteral("closeSourceMenu"));

    skin.tap(QStringLiteral("padModeSampler1"));
    skin.tap(QStringLiteral("clipDeck1"));
    skin.tap(QStringLiteral("samplerBank1"));
    skin.tap(QStringLiteral("samplerLoad1"));
    EXPECT_TRUE(skin.visible(QStringLiteral("samplerHint1")));
    EXPECT_TRUE(enabled(skin, QStringLiteral("samplerPad1_12"))) << "an empty pad takes the choice";
    skin.tap(QStringLiteral("samplerPad1_12"));
    EXPECT_EQ(padPlay(skin, 12), 0) << "the choice plays nothing";
    ASSERT_TRUE(skin.isOn(QStringLiteral("/GUI/ShowBrowseView")));
    ASSERT_TRUE(skin.visible(QStringLiteral("loadToPad")));
    EXPECT_EQ(label(skin, QStringLiteral("loadToPad")), QStringLiteral("LOAD TO PAD 12 (DECK 1)"));

    // A list that shows no track has none chosen: there is nothing to load. (The library's own
    // first listing, which may arrive at any time here, comes back with a row chosen.)
    collection().setSearchText(QStringLiteral("no such track"));
    listWholeLibrary();
    ASSERT_TRUE(listShows(0));
    EXPECT_FALSE(enabled(skin, QStringLiteral("loadToPad"))) << "no track chosen";

    collection().setSearchText(QString());
    listWholeLibrary();
    ASSERT_TRUE(listShows(2));
    skin.tap(QStringLiteral("track1"));
    const QString path = collection().trackPathAt(1);
    ASSERT_FALSE(path.isEmpty());
    // A pad that refuses the file (as the sampler does one it cannot play) empties its request
    // and keeps what it had: the browser stays, with a note naming the file until OK.
    skin.tap(QStringLiteral("loadToPad"));
    EXPECT_EQ(skin.text(QStringLiteral("/Engine/Deck1/Sampler/Pad12/NewSamplePath")), path);
    skin.setText("/Engine/Deck1/Sampler/Pad12/NewSamplePath", QString());
    EXPECT_TRUE(qm25test::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return skin.visible(QStringLiteral("padRefusedHint"));
        },
        std::chrono::seconds(5)))
        << "a refused file leaves no word";
    EXPECT_TRUE(skin.isOn(QStringLiteral("/GUI/ShowBrowseView"))) << "the browser closes over a refusal";
    const QString note = skin.item(QStringLiteral("padRefusedText"))->property("text").toString();
    EXPECT_TRUE(note.contains(QFileInfo(path).fileName())) << note.toStdString();
    skin.tap(QStringLiteral("padRefusedOk"));
    EXPECT_FALSE(skin.visible(QStringLiteral("padRefusedHint")));

    // Taken, the pad's sample path becomes the file's: the browser closes back to the pads.
    skin.tap(QStringLiteral("loadToPad"));
    EXPECT_EQ(skin.text(QStringLiteral("/Engine/Deck1/Sampler/Pad12/NewSamplePath")), path);
    skin.setText("/Engine/Deck1/Sampler/Pad12/SamplePath", path);
    EXPECT_EQ(skin.text(QStringLiteral("/Engine/Deck1/Sampler/Pad1/NewSamplePath")), QString());
    EXPECT_EQ(skin.text(QStringLiteral("/Engine/Deck1/LoadToDeck")), QString()) << "the deck keeps its track";
    EXPECT_TRUE(qm25test::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !skin.isOn(QStringLiteral("/GUI/ShowBrowseView"));
        },
        std::chrono::seconds(5)))
        << "the browser closes back to the pads";

    // The browser opened the usual way loads to the decks only; a pad asked for and the browser
    // closed without a choice leaves the pad as it was.
    skin.tap(QStringLiteral("browseButton"));
    EXPECT_FALSE(skin.visible(QStringLiteral("loadToPad")));
    skin.tap(QStringLiteral("closeBrowseView"));
    skin.tap(QStringLiteral("samplerLoad1"));
    skin.tap(QStringLiteral("samplerPad1_9"));
    ASSERT_TRUE(skin.visible(QStringLiteral("loadToPad")));
    skin.tap(QStringLiteral("closeBrowseView"));
    EXPECT_EQ(skin.text(QStringLiteral("/GUI/SamplerPadLoadTarget")), QString());
    EXPECT_EQ(skin.text(QStringLiteral("/Engine/Deck1/Sampler/Pad9/NewSamplePath")), QString());
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

} // namespace
