#include "discovery/Interfaces.h"
#include "shell/ApplicationIdentity.h"
#include "shell/TesselApplication.h"
#include "util/CommandLine.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

#include <gmock/gmock.h>

// The tests run under the program's own application object, identity and option table;
// the arguments left after the test framework's own are parsed as the program's options.
int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    TesselApplication app(argc, argv);
    setApplicationIdentity(&app);
    CommandLineArgumentParser parser;
    declareCommandLineOptions(parser);
    parser.parse(QCoreApplication::arguments());
    app.setProperty("CommandLineArgumentParser", QVariant::fromValue<CommandLineArgumentParser*>(&parser));
    // Settings stay in the run's own folder, and a start-up greets only a closed loopback
    // port instead of broadcasting to the machine's networks.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    veyDiscoverer::setLoopbackTargets({{QHostAddress(QHostAddress::LocalHost), 9}});
    return RUN_ALL_TESTS();
}
