// The probe on a small screen of its own, under the same X server as the session: what the
// session says the player's screen did is what a finger would have got.
#include "e2e/tests/ChildProcess.h"
#include "e2e/tests/ProbeClient.h"
#include "e2e/tests/ScreenDriving.h"

#include <QHash>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono;
using namespace session;

namespace {

// One scene process and one probe connection serve all the tests of the suite, so taps, typed text
// and fader positions carry over from test to test. Tests therefore compare with a count taken at
// their own start.
class ScreenProbe : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        // All three objects exist before the first ASSERT can return early, because
        // TearDownTestSuite uses the pointers even after a failed set-up.
        s_folder = new QTemporaryDir;
        s_scene = new ChildProcess;
        s_probe = new ProbeClient;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), s_folder->path());
        env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
        // Qt Quick otherwise merges touch moves that arrive within one frame; with this set, each
        // move is delivered by itself.
        env.insert(QStringLiteral("QML_NO_TOUCH_COMPRESSION"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(QM25_PROBE_PLUGIN_DIR));
        const QString socket = s_folder->filePath(QStringLiteral("probe.socket"));
        // Qt loads the generic plugin named before the colon and hands it the rest as its
        // specification, here the socket path that connectTo() uses below. QT_PLUGIN_PATH has to
        // lead to that plugin.
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("qm25probe:") + socket);
        s_scene->setProcessEnvironment(env);
        s_scene->setProcessChannelMode(QProcess::ForwardedChannels);
        s_scene->start(QStringLiteral(QM25_PROBE_SCENE), QStringList());
        ASSERT_TRUE(s_scene->waitForStarted(10000));
        ASSERT_TRUE(s_probe->connectTo(socket, seconds(20)));
        // A connection doesn't mean the scene is up yet, so the suite also waits until its root
        // item is visible; the tests could otherwise touch an empty window.
        ASSERT_TRUE(
            waitUntil([] { return s_probe->find(QStringLiteral("sceneRoot")).visible; }, seconds(20)));
    }
    static void TearDownTestSuite()
    {
        // The client goes first, while its peer still runs. The scene gets five seconds to end by
        // itself before it is killed, and the folder goes last because it holds the socket and the
        // runtime directory of that process.
        delete s_probe;
        s_scene->terminate();
        if (!s_scene->waitForFinished(5000))
            s_scene->kill();
        s_scene->waitForFinished(5000);
        delete s_scene;
        delete s_folder;
    }

protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            FAIL() << "no X server: run through scripts/run-with-xvfb.sh (ctest does)";
        // A fatal failure here keeps the test body from running, so a failed set-up or a lost
        // connection shows as this message and not as a string of odd touch errors.
        ASSERT_TRUE(s_probe->connected());
    }

    // An answer that is no number becomes -1, which a real count can't be; two failed reads in a
    // row then miss the expected "before + 1".
    static int taps() { return s_probe->evaluate(QStringLiteral("taps")).toInt(-1); }
    static bool held() { return s_probe->evaluate(QStringLiteral("held")).toBool(); }

    static QTemporaryDir* s_folder;
    static ChildProcess* s_scene;
    static ProbeClient* s_probe;
};

QTemporaryDir* ScreenProbe::s_folder = nullptr;
ChildProcess* ScreenProbe::s_scene = nullptr;
ProbeClient* ScreenProbe::s_probe = nullptr;

// An empty string from a touch call means it landed. The tap counts once; the press sets "held"
// without counting, and only the release adds the second tap, hence before + 2 at the end.
TEST_F(ScreenProbe, TapsAndHoldsLikeAFinger)
{
    const int before = taps();
    EXPECT_EQ(str(s_probe->tap(QLatin1String("button"))), "");
    EXPECT_EQ(taps(), before + 1);
    EXPECT_EQ(str(s_probe->press(QLatin1String("button"))), "");
    EXPECT_TRUE(held());
    EXPECT_EQ(taps(), before + 1) << "a finger still down has not tapped";
    EXPECT_EQ(str(s_probe->release()), "");
    EXPECT_FALSE(held());
    EXPECT_EQ(taps(), before + 2);
}

// Each refusal has to name its own cause, and the unchanged count shows that none of the three
// touches got through to a button by another way.
TEST_F(ScreenProbe, TellsWhyATouchCannotLand)
{
    const int before = taps();
    EXPECT_NE(s_probe->tap(QLatin1String("coveredButton")).indexOf(QLatin1String("covered by")), -1);
    EXPECT_NE(s_probe->tap(QLatin1String("hiddenButton")).indexOf(QLatin1String("not shown")), -1);
    EXPECT_NE(s_probe->tap(QLatin1String("noSuchItem")).indexOf(QLatin1String("no item")), -1);
    EXPECT_EQ(taps(), before) << "a refused touch reached an item";
    // A hidden item is found but not visible, while an unknown name isn't found at all; callers
    // can tell the two apart.
    const ScreenItem hidden = s_probe->find(QLatin1String("hiddenButton"));
    EXPECT_TRUE(hidden.found);
    EXPECT_FALSE(hidden.visible);
    EXPECT_FALSE(s_probe->find(QLatin1String("noSuchItem")).found);
}

TEST_F(ScreenProbe, TypesIntoTheFocusedItem)
{
    // The tap gives the field the focus that type() and key() rely on, so the test stops here if
    // it fails. The exact comparison below also needs the field to be empty at the start.
    ASSERT_EQ(str(s_probe->tap(QLatin1String("field"))), "");
    EXPECT_EQ(str(s_probe->type(QLatin1String("Sunrise 1"))), "");
    EXPECT_EQ(str(s_probe->find(QLatin1String("field")).text()), "Sunrise 1");
    EXPECT_EQ(str(s_probe->key(QLatin1String("Backspace"))), "");
    EXPECT_EQ(str(s_probe->find(QLatin1String("field")).text()), "Sunrise ");
}

// Both kinds of fader reach a shown value, up and down again.
TEST_F(ScreenProbe, DragsFadersToAShownValue)
{
    for (const char* kind : {"relative", "absolute"}) {
        SCOPED_TRACE(kind);
        const QString fader = QString::fromLatin1(kind) + QLatin1String("Fader");
        const QString display = QString::fromLatin1(kind) + QLatin1String("Value");
        // Each drag starts where the last one ended, so 6 to -3.5 and -3.5 to 0 go in opposite
        // directions and cross or meet zero.
        for (double target : {6.0, -3.5, 0.0}) {
            EXPECT_TRUE(dragFaderTo(*s_probe, fader, display, target, 0.04)) << "to " << target;
            // 99 is far from every target, so a number that can't be parsed fails the comparison
            // too.
            double shown = 99.0;
            EXPECT_TRUE(parseNumber(s_probe->find(display).text(), &shown));
            EXPECT_NEAR(shown, target, 0.04);
        }
    }
}

TEST_F(ScreenProbe, EvaluatesInTheRootContext)
{
    QString error;
    // The root is 900 wide, so 901 shows that the name was looked up there and the sum worked out.
    // The same error string then serves the failing call, whose message must name the unknown
    // identifier.
    EXPECT_EQ(s_probe->evaluate(QLatin1String("width + 1"), &error).toInt(), 901);
    EXPECT_EQ(str(error), "");
    const QJsonValue failed = s_probe->evaluate(QLatin1String("noSuchThing.field"), &error);
    EXPECT_TRUE(failed.isNull() || failed.isUndefined());
    EXPECT_NE(error.indexOf(QLatin1String("noSuchThing")), -1) << str(error);
}

// The layout walk sees a control in a list against the list's viewport: cut at the viewport's
// edge is fine while the list scrolls, wider than the viewport, cut by a clip inside the list, cut
// in a list that cannot scroll or with its label cut is not.
TEST_F(ScreenProbe, WalksControlsInListsAgainstTheirViewport)
{
    const QJsonObject answer = s_probe->controls(QStringLiteral("walkRoot"));
    QHash<QString, QJsonObject> byName;
    for (const QJsonValue& value : answer.value(QStringLiteral("controls")).toArray())
        byName.insert(value.toObject().value(QStringLiteral("name")).toString(), value.toObject());
    // What the walk should report for one control: the list it belongs to, whether scrolling can
    // show it whole, whether a clip inside the list cuts it, and whether its label is cut.
    struct Case
    {
        const char* name;
        const char* list;
        bool scrollsWhole, cutInList, labelCut;
    };
    // The flags are independent: walkInner2 scrolls whole and is still cut inside the list,
    // walkChoice5 scrolls whole with a cut label, and walkChoice1 fails on scrollsWhole alone.
    const Case cases[] = {
        {"walkRow0", "walkList", true, false, false},
        {"walkChoice0", "walkList", true, false, false},
        {"walkChoice1", "walkList", false, false, false},
        {"walkInner1", "walkList", true, false, false},
        {"walkInner2", "walkList", true, true, false},
        {"walkRow4", "walkList", true, false, false},
        {"walkChoice5", "walkList", true, false, true},
        {"walkFixedWhole", "walkFixed", true, false, false},
        {"walkFixedCut", "walkFixed", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Looking up a missing name gives an empty object, whose flags read as false and would
        // match some of the expected values; hence the fatal check first.
        ASSERT_TRUE(byName.contains(QLatin1String(c.name)));
        const QJsonObject control = byName.value(QLatin1String(c.name));
        EXPECT_EQ(str(control.value(QStringLiteral("list")).toString()), c.list);
        EXPECT_EQ(control.value(QStringLiteral("scrollsWhole")).toBool(), c.scrollsWhole);
        EXPECT_EQ(control.value(QStringLiteral("cutInList")).toBool(), c.cutInList);
        // The mere presence of the key marks a cut label, whatever its value.
        EXPECT_EQ(control.contains(QStringLiteral("cutLabel")), c.labelCut);
    }
    // The viewport is what the list shows of the screen, not its content.
    const QJsonObject viewport =
        byName.value(QStringLiteral("walkRow4")).value(QStringLiteral("viewport")).toObject();
    EXPECT_EQ(viewport.value(QStringLiteral("height")).toDouble(), 200.0);
    // Nothing of this row is in view, yet its scrollsWhole is true above: being scrolled out isn't
    // being cut.
    EXPECT_EQ(byName.value(QStringLiteral("walkRow4")).value(QStringLiteral("seenHeight")).toDouble(), 0.0);
}

} // namespace
