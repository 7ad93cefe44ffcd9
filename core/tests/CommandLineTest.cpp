#include "core/util/CommandLine.h"

#include "core/tests/ChildProcess.h"

#include <QCoreApplication>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The parser is looked up once per process, so each case runs in a child of its own.
TEST(CommandLine, LookupsReadTheApplicationParser)
{
    if (qEnvironmentVariableIsSet("QM25_TEST_CMDLINE_CHILD")) {
        bool ok = true;
        if (qEnvironmentVariable("QM25_TEST_CMDLINE_CHILD") == QLatin1String("parser")) {
            static CommandLineArgumentParser parser;
            parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
            parser.addOption(
                {QStringLiteral("skindir"), QStringLiteral("Skin folder."), QStringLiteral("path")});
            parser.addOption({{QStringLiteral("d"), QStringLiteral("debug")},
                              QStringLiteral("Debug server."),
                              QStringLiteral("address")});
            parser.addOption({QStringLiteral("renderInfo"), QStringLiteral("Render timing.")});
            parser.addOption({QStringLiteral("ecoMode"), QStringLiteral("Eco mode.")});
            parser.parse({QStringLiteral("QM25"), QStringLiteral("-skindir"), QStringLiteral("/skins"),
                          QStringLiteral("-d"), QStringLiteral("1.2.3.4:5"), QStringLiteral("-renderInfo")});
            qApp->setProperty("CommandLineArgumentParser", QVariant::fromValue(&parser));
            ok = isCommandLineOptionSet(QStringLiteral("renderInfo")) &&
                 !isCommandLineOptionSet(QStringLiteral("ecoMode")) &&
                 isCommandLineOptionSet(QStringLiteral("debug")) &&
                 !isCommandLineOptionSet(QStringLiteral("undeclared")) &&
                 commandLineOptionValue(QStringLiteral("skindir")) == QLatin1String("/skins") &&
                 commandLineOptionValue(QStringLiteral("d")) == QLatin1String("1.2.3.4:5") &&
                 commandLineOptionValue(QStringLiteral("ecoMode")).isEmpty();
        } else {
            ok = !isCommandLineOptionSet(QStringLiteral("renderInfo")) &&
                 commandLineOptionValue(QStringLiteral("skindir")).isEmpty();
        }
        std::_Exit(ok ? 0 : 1);
    }

    for (const char* role : {"parser", "none"}) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QM25_TEST_CMDLINE_CHILD"), QString::fromLatin1(role));
        EXPECT_EQ(runCurrentTestAsChild(env), 0) << role;
    }
}

} // namespace
