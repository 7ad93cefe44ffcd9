// The deck's grid and cue editors, the software update, the quitting screen and the recording
// drive choice, driven by touch over the state properties the engine and the library give them.

#include "gui/tests/SkinTestSupport.h"

#include "translators/ColorTranslator.h"
#include "translators/DoubleTranslator.h"
#include "translators/IntegerTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "gui/scriptroot/QuitReasons.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <map>

#include <gtest/gtest.h>

#include <memory>

namespace {

using skintest::SkinHarness;

// Counts the times a two-state property goes on (a trigger pulses: on, then off at once).
class Presses : public QObject
{
public:
    explicit Presses(const vey::refptr<TwoStateTranslator>& translator) : m_translator(translator)
    {
        EXPECT_TRUE(translator);
        if (translator)
            connect(translator.get(), &TwoStateTranslator::toggled, this, [this] {
                if (m_translator->state())
                    ++count;
            });
    }
    int count = 0;

private:
    vey::refptr<TwoStateTranslator> m_translator;
};

class EditViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int deck = 1; deck <= 2; ++deck) {
            add(deck, "Track/SongLoaded", StateValue::makeTwoStateValue("No Song", "Song Loaded", false));
            add(deck, "Track/SongAnalyzed", StateValue::makeTwoStateValue("Not Analyzed", "Song Analyzed", false));
            add(deck, "Track/SongName", StateValue::makeString(""));
            add(deck, "Track/SampleRate", StateValue::makeDouble());
            add(deck, "BeatNumber", StateValue::makeIntegerWithDefault(-1, -1, 3));
            for (const char* trigger : {"OffsetPhaseForward", "OffsetPhaseBackward"})
                add(deck, QByteArray("Track/") + trigger,
                    StateValue::makeActionTriggerValue("Button Down", "Button Released"));
            for (const char* trigger : {"ResetTempo", "DoubleTempo", "HalveTempo"})
                add(deck, QByteArray("Track/") + trigger, StateValue::makeActionTriggerValue("Idle", "Action"));
            add(deck, "Track/TapTempo", StateValue::makeActionTriggerValue("Button Released", "Button Pressed"));
            for (const char* hold : {"NudgePhaseForward", "NudgePhaseBackward"})
                add(deck, QByteArray("Track/") + hold, StateValue::makeActionHold("Off", "On", false));
            for (const char* hold : {"IncrementTempo", "DecrementTempo"})
                add(deck, QByteArray("Track/") + hold,
                    StateValue::makeActionHold("Button Released", "Button Pressed", false));
            // 30 to 250 BPM, at 120.
            const float at120 = float((120.0 - 30.0) / 220.0);
            add(deck, "Track/OriginalTempo",
                StateValue::makeNormalizedFloat("%.3f", 0, 0, at120, at120, 30.0f, 250.0f, 0.0f));
            for (int cue = 1; cue <= 8; ++cue) {
                const QByteArray n = "Track/QuickCue" + QByteArray::number(cue);
                add(deck, n + "Exists", StateValue::makeTwoStateValue("Empty", "Exists", false));
                add(deck, n + "Position", StateValue::makeInteger(INT32_MIN, INT32_MAX));
                add(deck, n + "SetPosition", StateValue::makeInteger(INT32_MIN, INT32_MAX));
                add(deck, n + "Name", StateValue::makeString(""));
                add(deck, n + "Color", StateValue::makeColor(QColor(0, 0, 0, 0)));
                add(deck, "Track/DeleteQuickCue" + QByteArray::number(cue),
                    StateValue::makeActionTriggerValue("Idle", "Delete"));
            }
        }
    }

    void add(int deck, const QByteArray& name, const State& value)
    {
        skin.map->createProperty("/Engine/Deck" + QByteArray::number(deck) + "/" + name, value, true);
    }
    static QString path(int deck, const char* name)
    {
        return QStringLiteral("/Engine/Deck%1/%2").arg(deck).arg(QLatin1String(name));
    }
    template <class T> vey::refptr<T> translator(const QString& path) const
    {
        return translatorCast<T>(skin.map->findProperty(path));
    }
    QString shown(const QString& name) const
    {
        QQuickItem* item = skin.item(name);
        EXPECT_NE(item, nullptr) << name.toStdString();
        return item ? item->property("text").toString() : QString();
    }
    bool enabled(const QString& name) const
    {
        QQuickItem* item = skin.item(name);
        EXPECT_NE(item, nullptr) << name.toStdString();
        return item && item->isEnabled();
    }
    bool lit(const QString& name) const
    {
        QQuickItem* item = skin.item(name);
        EXPECT_NE(item, nullptr) << name.toStdString();
        return item && item->property("lit").toBool();
    }
    // The deck with an analysed track of 44.1 kHz, as the engine leaves it after a load.
    void loadTrack(int deck, const QString& title)
    {
        translator<StringTranslator>(path(deck, "Track/SongName"))->setString(title);
        translator<DoubleTranslator>(path(deck, "Track/SampleRate"))->setValue(44100.0);
        skin.setOn(path(deck, "Track/SongLoaded"), true);
        skin.setOn(path(deck, "Track/SongAnalyzed"), true);
    }
    void load()
    {
        skin.load();
        skin.setOn(QStringLiteral("/GUI/SelectDatabaseSource"), false);
    }
    // Whether a point of the screen lands on the item (or one inside it), as a finger would.
    bool under(const QString& name, QPoint at) const
    {
        QQuickItem* item = skin.item(name);
        return item && item->isVisible() &&
               item->contains(item->mapFromScene(QPointF(at)));
    }

    SkinHarness skin;
};

TEST_F(EditViews, GridOpensFromItsDeckAndItsArrowsAndTempoButtonsWorkTheGrid)
{
    load();
    const QString gridMode = QStringLiteral("/GUI/TrackDeckEditBPM1");
    const QString cueMode = QStringLiteral("/GUI/ShowCueEdit1");
    // Without a track there is nothing to edit.
    EXPECT_FALSE(enabled(QStringLiteral("gridEditButton1")));
    EXPECT_FALSE(enabled(QStringLiteral("cueEditButton1")));
    EXPECT_FALSE(skin.visible(QStringLiteral("gridEditView1")));

    loadTrack(1, QStringLiteral("Night Drive"));
    translator<IntegerTranslator>(path(1, "BeatNumber"))->setUnnormalized(2);
    skin.tap(QStringLiteral("gridEditButton1"));
    EXPECT_TRUE(skin.isOn(gridMode));
    ASSERT_TRUE(skin.visible(QStringLiteral("gridEditView1")));
    EXPECT_FALSE(skin.visible(QStringLiteral("gridEditView2")));
    EXPECT_TRUE(lit(QStringLiteral("gridEditButton1")));
    EXPECT_EQ(shown(QStringLiteral("gridEditTempo1")), QStringLiteral("120.000"));
    for (int box = 1; box <= 4; ++box)
        EXPECT_EQ(lit(QStringLiteral("gridEditBeatBox1_%1").arg(box)), box == 3) << box;
    // The mixer strip and the deck's transport stay where a finger finds them; deck 2 too.
    for (const char* name : {"playButton1", "cueButton1", "syncButton1", "playButton2"})
        EXPECT_FALSE(under(QStringLiteral("gridEditView1"), skin.centre(QLatin1String(name)))) << name;
    EXPECT_FALSE(under(QStringLiteral("gridEditView1"), QPoint(640, 400)));

    // Triggers pulse once a tap; the nudge and the tempo steps run while held.
    struct Case
    {
        const char* button;
        const char* property;
    };
    for (const Case& c : {Case{"gridShiftForward1", "Track/OffsetPhaseForward"},
                          Case{"gridShiftBackward1", "Track/OffsetPhaseBackward"},
                          Case{"gridHalveTempo1", "Track/HalveTempo"}, Case{"gridDoubleTempo1", "Track/DoubleTempo"},
                          Case{"gridTapTempo1", "Track/TapTempo"}, Case{"gridResetTempo1", "Track/ResetTempo"}}) {
        Presses presses(skin.flag(path(1, c.property)));
        skin.tap(QLatin1String(c.button));
        EXPECT_EQ(presses.count, 1) << c.button;
        EXPECT_FALSE(skin.isOn(path(1, c.property))) << c.button;
    }
    for (const Case& c : {Case{"gridNudgeForward1", "Track/NudgePhaseForward"},
                          Case{"gridNudgeBackward1", "Track/NudgePhaseBackward"},
                          Case{"gridTempoUp1", "Track/IncrementTempo"},
                          Case{"gridTempoDown1", "Track/DecrementTempo"}}) {
        skin.press(QLatin1String(c.button));
        EXPECT_TRUE(skin.isOn(path(1, c.property))) << c.button << " held";
        EXPECT_TRUE(lit(QLatin1String(c.button)));
        skin.release(QLatin1String(c.button));
        EXPECT_FALSE(skin.isOn(path(1, c.property))) << c.button << " released";
    }

    // What the engine refuses (the tempo outside the grid's last span) is greyed out.
    skin.flag(path(1, "Track/DoubleTempo"))->setEditable(false);
    EXPECT_FALSE(enabled(QStringLiteral("gridDoubleTempo1")));
    EXPECT_TRUE(enabled(QStringLiteral("gridHalveTempo1")));

    // The grid editor covers its deck's buttons: DONE closes it, and CUES opens the cue
    // editor in its place; DONE closes that too.
    skin.tap(QStringLiteral("gridEditDone1"));
    EXPECT_FALSE(skin.isOn(gridMode));
    EXPECT_FALSE(skin.visible(QStringLiteral("gridEditView1")));
    skin.tap(QStringLiteral("cueEditButton1"));
    EXPECT_FALSE(skin.isOn(gridMode));
    EXPECT_TRUE(skin.isOn(cueMode));
    EXPECT_FALSE(skin.visible(QStringLiteral("gridEditView1")));
    ASSERT_TRUE(skin.visible(QStringLiteral("cueEditView1")));
    skin.tap(QStringLiteral("cueEditDone1"));
    EXPECT_FALSE(skin.isOn(cueMode));
    EXPECT_FALSE(skin.visible(QStringLiteral("cueEditView1")));

    // The controller's grid button opens it as well; an unanalysed track shows no tempo or beat.
    skin.setOn(path(1, "Track/SongAnalyzed"), false);
    skin.setOn(gridMode, true);
    ASSERT_TRUE(skin.visible(QStringLiteral("gridEditView1")));
    EXPECT_EQ(shown(QStringLiteral("gridEditTempo1")), QStringLiteral("--"));
    for (int box = 1; box <= 4; ++box)
        EXPECT_FALSE(lit(QStringLiteral("gridEditBeatBox1_%1").arg(box))) << box;
    skin.tap(QStringLiteral("gridEditDone1"));
    EXPECT_FALSE(skin.isOn(gridMode));
    EXPECT_EQ(skin.text(QStringLiteral("/GUI/QmlWarnings")), QString());
}

TEST_F(EditViews, ACueIsChosenMovedRecolouredAndDeletedOnItsDeck)
{
    load();
    loadTrack(2, QStringLiteral("Harbour"));
    skin.setOn(path(2, "Track/QuickCue3Exists"), true);
    translator<IntegerTranslator>(path(2, "Track/QuickCue3Position"))->setUnnormalized(44100 * 83 + 20160);
    translator<StringTranslator>(path(2, "Track/QuickCue3Name"))->setString(QStringLiteral("Drop"));
    skin.tap(QStringLiteral("cueEditButton2"));
    ASSERT_TRUE(skin.visible(QStringLiteral("cueEditView2")));

    // Cue 1 is empty: nothing to move, colour or delete.
    EXPECT_EQ(shown(QStringLiteral("cueEditName2")), QStringLiteral("Empty"));
    EXPECT_EQ(shown(QStringLiteral("cueEditTime2")), QStringLiteral("--:--.---"));
    for (const char* name : {"cueMoveForward2", "cueMoveBeatBackward2", "cueEditDelete2"})
        EXPECT_FALSE(enabled(QLatin1String(name))) << name;

    skin.tap(QStringLiteral("cueEditSelect2_3"));
    EXPECT_EQ(shown(QStringLiteral("cueEditName2")), QStringLiteral("Drop"));
    EXPECT_EQ(shown(QStringLiteral("cueEditTime2")), QStringLiteral("01:23.457"));

    // The steps: a hundredth of a second, and a beat of the grid (120 BPM: half a second).
    IntegerTranslator* set = translator<IntegerTranslator>(path(2, "Track/QuickCue3SetPosition")).get();
    const int at = 44100 * 83 + 20160;
    struct Step
    {
        const char* button;
        int samples;
    };
    for (const Step& s : {Step{"cueMoveForward2", 441}, Step{"cueMoveBackward2", -441},
                          Step{"cueMoveBeatForward2", 22050}, Step{"cueMoveBeatBackward2", -22050}}) {
        skin.tap(QLatin1String(s.button));
        EXPECT_EQ(set->getUnnormalized(), at + s.samples) << s.button;
    }
    // A cue is never moved before the track's start.
    translator<IntegerTranslator>(path(2, "Track/QuickCue3Position"))->setUnnormalized(1000);
    skin.tap(QStringLiteral("cueMoveBeatBackward2"));
    EXPECT_EQ(set->getUnnormalized(), 0);

    // The swatches are the loaded scheme's pad palette.
    const QColor fifth(skin.text(QStringLiteral("/Scheme/ActionPanel/PadPalette/Color5")));
    ASSERT_TRUE(fifth.isValid());
    skin.tap(QStringLiteral("cueColor2_5"));
    EXPECT_EQ(translator<ColorTranslator>(path(2, "Track/QuickCue3Color"))->color(), fifth);
    EXPECT_EQ(skin.item(QStringLiteral("cueColor2_5"))->property("chosen").toBool(), true);

    Presses deleted(skin.flag(path(2, "Track/DeleteQuickCue3")));
    skin.tap(QStringLiteral("cueEditDelete2"));
    EXPECT_EQ(deleted.count, 1);
    EXPECT_EQ(skin.text(QStringLiteral("/GUI/QmlWarnings")), QString());
}

// The screen while the player quits says what it is doing by the reason it quits for, and
// keeps every touch from the decks below it; it is gone while the player runs.
TEST_F(EditViews, TheQuittingScreenSaysWhyAndTakesEveryTouch)
{
    load();
    const QString quit = QStringLiteral("/Client/Quit");
    EXPECT_FALSE(skin.visible(QStringLiteral("safeShutdown")));
    struct Case
    {
        QuitReasons::Reason reason;
        const char* message;
    };
    for (const Case& c : {Case{QuitReasons::Poweroff, "Shutting down\u2026"},
                          Case{QuitReasons::Reboot, "Restarting\u2026"},
                          Case{QuitReasons::UpdateFromFile, "Preparing the update\u2026"},
                          Case{QuitReasons::UpdateFirmware, "Preparing the update\u2026"}}) {
        QuitReasons::setReason(c.reason);
        skin.setOn(quit, true);
        ASSERT_TRUE(skin.visible(QStringLiteral("safeShutdown"))) << c.message;
        EXPECT_EQ(shown(QStringLiteral("safeShutdownMessage")), QString::fromUtf8(c.message));
        skin.press(QStringLiteral("playButton1"));
        skin.release(QStringLiteral("playButton1"));
        EXPECT_FALSE(skin.isOn(QStringLiteral("/Engine/Deck1/Play"))) << c.message;
        skin.setOn(quit, false);
        EXPECT_FALSE(skin.visible(QStringLiteral("safeShutdown")));
    }
    QuitReasons::setReason(QuitReasons::Poweroff);
}

// An update found on a drive is offered at once; SKIP VERSION skips it for good, a newer one
// found later is offered again, and UPDATE quits the player to install it.
TEST_F(EditViews, AnUpdateFoundOnADriveIsOfferedAndUpdateQuitsThePlayerToInstallIt)
{
    // The running program as the update checker knows it; its server is one that never answers.
    const std::map<const char*, QString> identity{{"ApplicationID", QStringLiteral("QM25")},
                                                  {"Version", QStringLiteral("1.4.0")},
                                                  {"UpdateServerUrl", QStringLiteral("http://update.invalid/")}};
    for (const auto& [name, value] : identity)
        qApp->setProperty(name, value);
    const std::shared_ptr<void> restore(nullptr, [&](void*) {
        for (const auto& entry : identity)
            qApp->setProperty(entry.first, QVariant());
        QuitReasons::setReason(QuitReasons::Poweroff);
    });
    load();
    const QString node = QStringLiteral("/GUI/AutoUpdate/");
    ASSERT_TRUE(skin.map->hasProperty((node + "CheckFileForUpdates").toUtf8()));
    EXPECT_FALSE(skin.visible(QStringLiteral("upgradeView")));

    // A drive's version file, as the devices controller points the checker at it.
    QTemporaryDir drive;
    ASSERT_TRUE(drive.isValid());
    const auto offer = [&](const char* version) {
        const QString file = drive.filePath(QStringLiteral("version"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QByteArray("<updates><application id=\"QM25\"><newest><version platform=\"linux\" number=\"") +
                  version + "\"/></newest></application></updates>");
        out.close();
        translator<StringTranslator>(node + "CheckFileForUpdates")->setString(file);
    };
    offer("1.5.0");
    ASSERT_TRUE(QTest::qWaitFor([&] { return skin.visible(QStringLiteral("upgradeView")); }, 5000));
    EXPECT_EQ(shown(QStringLiteral("upgradeInstalledVersion")), QStringLiteral("Installed: 1.4.0"));
    EXPECT_EQ(shown(QStringLiteral("upgradeStatus")), QStringLiteral("Version 1.5.0 is ready to install"));
    EXPECT_FALSE(skin.visible(QStringLiteral("upgradeCheck")));
    skin.tap(QStringLiteral("upgradeSkip"));
    EXPECT_FALSE(skin.visible(QStringLiteral("upgradeView")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return skin.isOn(node + "LatestVersionIgnored"); }, 5000));

    offer("1.6.0");
    ASSERT_TRUE(QTest::qWaitFor([&] { return skin.visible(QStringLiteral("upgradeView")); }, 5000));
    EXPECT_EQ(shown(QStringLiteral("upgradeStatus")), QStringLiteral("Version 1.6.0 is ready to install"));
    skin.tap(QStringLiteral("upgradeInstall"));
    EXPECT_EQ(QuitReasons::reason(), QuitReasons::UpdateFromFile);
    EXPECT_TRUE(skin.isOn(QStringLiteral("/Client/Quit")));
    EXPECT_TRUE(skin.visible(QStringLiteral("safeShutdown")));
    EXPECT_EQ(shown(QStringLiteral("safeShutdownMessage")), QStringLiteral("Preparing the update\u2026"));
}

// The drive a recording goes to: the writable drives by name, the chosen one marked; none
// offered, it says why.
TEST_F(EditViews, TheRecordingDriveIsChosenAmongTheWritableDrives)
{
    const QString list = QStringLiteral("/Client/Librarian/DevicesController/RecordingDevices");
    skin.map->createProperty(list.toUtf8(), StateValue::fromQStringList({QStringLiteral("NO DEVICE")}), true);
    load();
    // The recording view opens on the choice of drive.
    skin.setOn(QStringLiteral("/GUI/RecordingView"), true);
    ASSERT_TRUE(skin.visible(QStringLiteral("driveSelect")));
    EXPECT_TRUE(skin.visible(QStringLiteral("noRecordingDrive")));

    auto drives = translator<StringListTranslator>(list);
    drives->setEntries({QStringLiteral("NO DEVICE"), QStringLiteral("/media/PARTY STICK"),
                        QStringLiteral("/media/kb90-internal")});
    EXPECT_FALSE(skin.visible(QStringLiteral("noRecordingDrive")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return skin.item(QStringLiteral("recordingDrive1")) != nullptr; }, 5000));
    EXPECT_EQ(skin.item(QStringLiteral("recordingDrive0"))->property("path").toString(),
              QStringLiteral("/media/PARTY STICK"));
    skin.tap(QStringLiteral("recordingDrive1"));
    EXPECT_EQ(drives->currentIndex(), 2);
    EXPECT_TRUE(skin.item(QStringLiteral("recordingDrive1"))->property("chosen").toBool());
    EXPECT_FALSE(skin.item(QStringLiteral("recordingDrive0"))->property("chosen").toBool());
}

} // namespace
