/*
 * Holds the program's fixed names, version and feature defaults, and the table of its command-line
 * options. setApplicationIdentity sets the names and then publishes the other values as properties
 * on the application object, where they are looked up by string. declareCommandLineOptions only
 * tells the parser which options exist; its caller does the parsing. It has to run after the names
 * are set, since the help heading contains the display name.
 */
#include "app/shell/ApplicationIdentity.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QVariant>

// A const at namespace scope is private to its source file by default; the extern declaration in
// the header is what lets other files link to it.
const char* const ApplicationInstanceName = "VEY.Tessel";

void setApplicationNames()
{
    // A QSettings made without arguments finds its file by the organization and application names,
    // so changing either leaves the settings saved so far behind.
    QCoreApplication::setOrganizationName(QStringLiteral("Halcyon"));
    QCoreApplication::setApplicationName(QStringLiteral("QM25"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("TX600 Zenith"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.5.1.1aab6223"));
}

void setApplicationIdentity(QGuiApplication* app)
{
    setApplicationNames();
    // A name that the class does not declare as a property becomes a dynamic one. Reading it back
    // under another spelling gives an invalid QVariant and no error, so both sides must use the
    // same text.
    app->setProperty("ProductCode", QVariant("QM25"));
    app->setProperty("ApplicationID", QVariant("TX600"));
    app->setProperty("ApplicationDisplayName", QVariant("TX600 Zenith"));
    app->setProperty("VersionMajor", QVariant("1"));
    app->setProperty("VersionMinor", QVariant("5"));
    app->setProperty("VersionSub", QVariant("1"));
    app->setProperty("VersionRevision", QVariant("1.5.1.1aab6223"));
    app->setProperty("Version", QVariant("1.5.1"));
    app->setProperty("UserFileFolder", QVariant("QM25"));
    app->setProperty("OfflineAnalyzer", QVariant("OfflineAnalyzer"));
    app->setProperty("GoogleAnalyticsToken", QVariant(""));
    app->setProperty("GoogleAnalytivsVersionSuffix", QVariant("Local"));
    app->setProperty("RepositoryVersion", QVariant("1aab6223"));
    app->setProperty("UpdateServerUrl", QVariant("https://updates.halcyon.invalid/qm25/updates.xml"));
    app->setProperty("DefaultUpdateWebPage", QVariant("https://www.halcyon.invalid/tx600-zenith"));
    app->setProperty("EnableNetworkDefault", QVariant(true));
    app->setProperty("EnableSyncingOverNetworkDefault", QVariant(true));
    app->setProperty("EnableFiletransferDefault", QVariant(true));
    app->setProperty("CrashReportUploadingProjectUrl", QVariant(""));
    app->setProperty("CrashReportRelease", QVariant("@1.5.1.1aab6223"));
}

void declareCommandLineOptions(QCommandLineParser& parser)
{
    // One row of the table below. The pointers refer to string literals, which last for the whole
    // program.
    struct Option
    {
        const char* name;
        // Null for a plain switch. Otherwise the option takes a value, and this is the placeholder
        // the help text shows for it.
        const char* valueName;
        const char* description;
    };
    static const Option options[] = {
        {"d", "address:port", "Sends debug output to the DebugSocketServer."},
        {"d0", nullptr, "Sends debug output to the console."},
        {"dchart", nullptr, "Enables chart debug messages. Requires -d."},
        {"dhideNoise", nullptr, "Removes certain noise from debug output. Requires -d0 or -d."},
        {"dthreadid", nullptr, "Shows thread id in debug output. Requires -d0 or -d."},
        {"dthreadname", nullptr, "Shows thread name in debug output. Requires -d0 or -d."},
        {"aaa", nullptr, "Enables the Access All Areas mode."},
        {"disableElastiqueOnTrackDeck", nullptr, "Disables elastique for track decks."},
        {"forceEnableShortcuts", nullptr, "Enables shortcuts via QWERTY keyboard on embedded."},
        {"frameTimer", nullptr, "Shows a frame timer."},
        {"freezeCheckThreadPools", nullptr,
         "Checks whether the asynchronous librarian runner or main thread pool are frozen."},
        {"onlyOneAnalyzer", nullptr, "Will spawn only a single offline analyzer."},
        {"noAnalyzerOutput", nullptr, "...."},
        {"packMissingFiles", nullptr, "Packs files even if the audio file is missing."},
        {"pageCacheSize", "bytes", "Sets the page cache size."},
        {"activeFocusItem", nullptr, "Shows the item with active focus."},
        {"dimensionInfo", nullptr, "Shows the width and height of the application."},
        {"renderInfo", nullptr, "Shows the render times in milliseconds."},
        {"simulateMixer", "number of channels", "Simulates a network mixer."},
        {"dumpBigLog", nullptr, "Writes a one off 16 MB of log file data."},
        {"watchdog", nullptr, "..."},
        {"discoPort", "port", "Sets the network discovery port."},
        {"enableNetwork", nullptr, "Enables the network to other players."},
        {"disableNetwork", nullptr, "Disables the network to other players."},
        {"enableFileTransfer", nullptr, "Enables sharing drives with other players."},
        {"disableFileTransfer", nullptr, "Disables sharing drives with other players."},
        {"ecoMode", nullptr, "Locks the UI update rate to 30 fps."},
        {"gigTimer", nullptr, "Shows the gig timer"},
        {"enableAutoSelectSingleSource", nullptr, "If only one device is connected it will be selected."},
        {"laser", nullptr, "Just try that yourself."},
        {"noSplashScreen", nullptr, "Hides the splash screen."},
        {"runTests", nullptr, "Runs without the update check."},
        // Given by the program that restarts it (a library restore); the guard reads it.
        {"reboot", nullptr, "Waits for the instance it replaces to quit."},
        // The skin choice reads it.
        {"skindir", "directory", "Sets the skins directory."},
    };

    // With Qt's default mode "-dchart" would be read as the short option "-d" with the value
    // "chart". In this mode the whole word after the dash is the name, so "d", "d0" and "dchart"
    // can exist side by side.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("%1 Help").arg(QGuiApplication::applicationDisplayName()));
    // These claim "v", "version", "h" and "help". addOption() refuses a name that is already
    // taken, so a table row must not reuse one of them or repeat another row's name.
    parser.addVersionOption();
    parser.addHelpOption();
    for (const Option& o : options) {
        // The texts are converted as Latin-1, so rows should stay plain ASCII: a UTF-8 umlaut, two
        // bytes long, would show as two wrong characters.
        QCommandLineOption option(QString::fromLatin1(o.name), QString::fromLatin1(o.description));
        // The value name is what makes the parser expect a value: "pageCacheSize" with "bytes"
        // takes one, "ecoMode" with null does not.
        if (o.valueName)
            option.setValueName(QString::fromLatin1(o.valueName));
        // The parser keeps its own copy, so the local option may go at the end of each pass.
        parser.addOption(option);
    }
}
