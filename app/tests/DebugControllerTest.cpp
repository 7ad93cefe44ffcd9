// The logging switches under "/Debug": made for every category, applied to it, kept across a
// restart in the debug state file.
#include "app/shell/DebugController.h"

#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/Translator.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

// Made before any controller exists: warning and critical output only.
Q_LOGGING_CATEGORY(lcSwitched, "qm25.test.debugswitch", QtWarningMsg)

namespace {

QLoggingCategory& switched()
{
    // The category accessor hands out a const reference, while setEnabled() changes the object, so
    // the const is cast away here once for the whole fixture.
    return const_cast<QLoggingCategory&>(lcSwitched());
}

class DebugSwitches : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The category is one object for the whole process, so a state left by one test would
        // reach the next. These two loops bring it back to "0011": info and debug off, warning and
        // critical on.
        for (QtMsgType type : {QtDebugMsg, QtInfoMsg})
            switched().setEnabled(type, false);
        for (QtMsgType type : {QtWarningMsg, QtCriticalMsg})
            switched().setEnabled(type, true);
    }
    void TearDown() override
    {
        // The fixture lets go of its controller first and puts the category back afterwards.
        controller.reset();
        SetUp();
    }
    void start()
    {
        // Each start gets a new state map, so after a restart a switch can only come back through
        // the file in the folder, which stays the same.
        map = statetreetest::makeMap();
        controller = vey::makeRefcounted<DebugController>(
            map, folder.filePath(QStringLiteral("TesselDebugState.json")));
    }
    QString switchOf() const
    {
        // An empty text means there is no translator yet; the tests poll on that before they use
        // the switch.
        const vey::refptr<Translator> text = map->findProperty("/Debug/qm25.test.debugswitch")->translator();
        return text ? text->string() : QString();
    }
    void write(const QString& text)
    {
        // Call this only once switchOf() has given a text, because the translator is used
        // unchecked. Handling the pending events lets the change reach the category before the
        // caller checks it.
        map->findProperty("/Debug/qm25.test.debugswitch")->translator()->setStringValue(text);
        QCoreApplication::processEvents();
    }

    QTemporaryDir folder;
    vey::refptr<TesselStateMap> map;
    vey::refptr<DebugController> controller;
};

TEST_F(DebugSwitches, ACategoryMadeEarlierGetsASwitchOfItsCurrentState)
{
    start();
    ASSERT_TRUE(qm25test::waitUntil([&] { return !switchOf().isEmpty(); }));
    EXPECT_EQ(switchOf(), QStringLiteral("0011"));
    EXPECT_EQ(DebugController::switchText(&lcSwitched()), QStringLiteral("0011"));
}

TEST_F(DebugSwitches, FourCharactersSwitchTheFourKindsOfOutputAndOthersChangeNothing)
{
    start();
    ASSERT_TRUE(qm25test::waitUntil([&] { return !switchOf().isEmpty(); }));
    const struct
    {
        const char* text;
        const char* state;
    } cases[] = {
        {"0110", "0110"},                  // info, debug, warning, critical
        {"1000", "1000"},  {"11", "1000"}, // not four characters: left as it was
        {"1x11", "1011"},                  // anything but "1" switches off
        {"11111", "1011"},
    };
    // The rows build on each other: "11" is ignored and leaves the "1000" of the row before, and
    // "11111" leaves the "1011" made by "1x11".
    for (const auto& c : cases) {
        write(QString::fromLatin1(c.text));
        EXPECT_EQ(DebugController::switchText(&lcSwitched()), QString::fromLatin1(c.state)) << c.text;
    }
    // The last state, "1011", is read from Qt's own flags too, which pins the first character to
    // info and the second to debug.
    EXPECT_TRUE(lcSwitched().isInfoEnabled());
    EXPECT_FALSE(lcSwitched().isDebugEnabled());
}

TEST_F(DebugSwitches, ASwitchWrittenOnAnotherThreadIsAppliedOnTheControllersThread)
{
    start();
    ASSERT_TRUE(qm25test::waitUntil([&] { return !switchOf().isEmpty(); }));
    std::thread tool([&] {
        map->findProperty("/Debug/qm25.test.debugswitch")
            ->translator()
            ->setStringValue(QStringLiteral("1111"));
    });
    // The write is complete after the join, but its effect may still be queued for this thread,
    // hence the wait instead of an immediate check.
    tool.join();
    EXPECT_TRUE(
        qm25test::waitUntil([&] { return lcSwitched().isDebugEnabled() && lcSwitched().isInfoEnabled(); }));
}

TEST_F(DebugSwitches, TheSwitchesComeBackAfterARestartOverTheRulesState)
{
    start();
    ASSERT_TRUE(qm25test::waitUntil([&] { return !switchOf().isEmpty(); }));
    write(QStringLiteral("1100"));
    controller.reset();
    ASSERT_TRUE(QFile::exists(folder.filePath(QStringLiteral("TesselDebugState.json"))));

    // The next start: the category comes up as the rules say, the file wins.
    SetUp();
    start();
    // SetUp() has just switched debug off, so only the stored "1100" can turn it on again.
    ASSERT_TRUE(qm25test::waitUntil([&] { return lcSwitched().isDebugEnabled(); }));
    EXPECT_EQ(switchOf(), QStringLiteral("1100"));
    EXPECT_EQ(DebugController::switchText(&lcSwitched()), QStringLiteral("1100"));

    // Rules applied again later do not bring the file's text back over the user's.
    write(QStringLiteral("0001"));
    // Setting rules makes Qt filter the registered categories anew, even those the rule does not
    // name, which could undo "0001".
    QLoggingCategory::setFilterRules(QStringLiteral("qm25.test.other=false"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(switchOf(), QStringLiteral("0001"));
    EXPECT_EQ(DebugController::switchText(&lcSwitched()), QStringLiteral("0001"));
    QLoggingCategory::setFilterRules(QString());
}

TEST(DebugStateFile, LivesOnTheInternalStorageBelowTheDeviceFolder)
{
    QTemporaryDir root;
    const QByteArray previous = qgetenv("QM25_SYSROOT");
    qputenv("QM25_SYSROOT", root.path().toLocal8Bit());
    EXPECT_EQ(DebugController::defaultStateFilePath(),
              root.path() + QStringLiteral("/media/kb90-internal/TesselDebugState.json"));
    // qgetenv() gives an empty array for an unset variable, so an empty value is restored by
    // unsetting it.
    if (previous.isEmpty())
        qunsetenv("QM25_SYSROOT");
    else
        qputenv("QM25_SYSROOT", previous);
}

} // namespace
