/*
 * Checks the logging categories for the names, default severities and matching that filter rules
 * depend on. The tests share Qt's process-wide category registry, so those that change the filter
 * or the rules put them back before they end. Rules that Qt reads from the environment at process
 * start cannot be tried from inside a running test, so the last test starts this same program
 * again as a child and reads what it prints.
 */
#include "core/util/LoggingCategories.h"
#include "core/tests/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Qt takes a filter as a plain function pointer, which can carry no state, so the names it is
// shown are collected in this static set.
QSet<QString>& seenByFilter()
{
    static QSet<QString> names;
    return names;
}

void recordingFilter(QLoggingCategory* category)
{
    seenByFilter().insert(QString::fromLatin1(category->categoryName()));
}

TEST(LoggingCategories, AnnouncedCategoriesExistBeforeFirstUse)
{
    // A filter is applied at once to every category that exists; none of these
    // accessors has been called by this test.
    seenByFilter().clear();
    // Installing the filter already runs it over the registered categories, so the set is filled
    // when this call returns. Putting the previous filter back runs that one in turn, which
    // restores the enabled flags.
    QLoggingCategory::CategoryFilter previous = QLoggingCategory::installFilter(recordingFilter);
    QLoggingCategory::installFilter(previous);
    for (const char* name : {"vey.tessel", "vey.tessel.chrono.ui.framerendertimes", "vey.statemap.channel",
                             "vey.network.service.timecontroller", "detailed.vey.network.filetransfer",
                             "vey.discoverer", "vey.metadata.reader.taglib"})
        EXPECT_TRUE(seenByFilter().contains(QString::fromLatin1(name))) << name;
}

TEST(LoggingCategories, DefaultSeverities)
{
    struct Case
    {
        // A reference, because a QLoggingCategory cannot be copied.
        const QLoggingCategory& category;
        const char* name;
        bool debug, info, warning, critical;
    } cases[] = {
        {lcRoot(), "vey.tessel", false, false, true, true},
        {lcDeviceManagerAlsa(), "vey.devicemanager.alsa", true, true, true, true},
        {lcSeratoDB(), "SeratoDB", true, true, true, true},
        {lcNetworkWifi(), "vey.tessel.network.wifi", false, false, false, true},
        {lcChronoUiFrametoframetimes(), "vey.tessel.chrono.ui.frametoframetimes", false, true, true, true},
        {lcVfsFileEngine(), "vey.vfs.fileenging", false, false, true, true},
        {lcThread(), "vey.thread", false, false, true, true},
        {lcDeviceIdentifier(), "vey.deviceidentifier", false, false, true, true},
        {lcDeviceIdentifierMidi(), "vey.deviceidentifier.midi", false, false, true, true},
        {lcStreamingEvents(), "vey.streaming", false, false, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.category.categoryName(), c.name);
        EXPECT_EQ(c.category.isDebugEnabled(), c.debug) << c.name;
        EXPECT_EQ(c.category.isInfoEnabled(), c.info) << c.name;
        EXPECT_EQ(c.category.isWarningEnabled(), c.warning) << c.name;
        EXPECT_EQ(c.category.isCriticalEnabled(), c.critical) << c.name;
    }
    EXPECT_EQ(&lcStreamingEvents(), &lcVeyStreaming()) << "one object per name";
}

TEST(LoggingCategories, RulesMatchByName)
{
    QLoggingCategory::setFilterRules(QStringLiteral("vey.*.debug=true\nvey.*.warning=false"));
    EXPECT_TRUE(lcGui().isDebugEnabled());
    EXPECT_TRUE(lcVfsFileEngine().isDebugEnabled());
    EXPECT_FALSE(lcFileTransferDetailed().isDebugEnabled()) << "\"vey.*\" does not reach detailed.vey...";
    EXPECT_TRUE(lcFileTransferDetailed().isWarningEnabled());
    EXPECT_TRUE(lcSeratoDB().isWarningEnabled());

    // Each call replaces the rules set before it. The warning rule for vey.* is therefore gone,
    // and the new one is spelled differently from the category, whose warnings are back at their
    // default, on.
    QLoggingCategory::setFilterRules(QStringLiteral("vey.vfs.fileengine.warning=false"));
    EXPECT_TRUE(lcVfsFileEngine().isWarningEnabled()) << "the name is fileenging, letter for letter";
    QLoggingCategory::setFilterRules(QString());
    EXPECT_FALSE(lcGui().isDebugEnabled());
}

// The parent starts the program with the rule in its environment, limited to this one test. The
// child finds the marker variable and leaves at once, so an init line on its stderr was written
// before the test body ran. Without the marker each child would start another.
TEST(LoggingCategories, DebugRuleFromEnvironmentShowsInitLine)
{
    if (qEnvironmentVariableIsSet("QM25_TEST_LOG_CHILD"))
        std::_Exit(0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QM25_TEST_LOG_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vey.tessel.gui.debug=true"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=LoggingCategories.DebugRuleFromEnvironmentShowsInitLine")});
    ASSERT_TRUE(child.waitForFinished(int(qm25test::stageDeadline(std::chrono::seconds(60)).count())));
    const QString err = QString::fromUtf8(child.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("init vey.tessel.gui"))) << err.toStdString();
    // The rule names the gui category alone, so the line for another category must be absent.
    EXPECT_FALSE(err.contains(QStringLiteral("init vey.tessel.analysis")));
}

} // namespace
