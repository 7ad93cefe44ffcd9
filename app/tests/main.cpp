#include "network/discovery/Interfaces.h"
#include "app/shell/ApplicationIdentity.h"
#include "app/shell/TesselApplication.h"
#include "core/util/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

#include <gmock/gmock.h>

// The tests run under the program's own application object, identity and option table;
// the arguments left after the test framework's own are parsed as the program's options.
int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    // The run's own home (music folder, backups) and silent stand-ins for the boot-loader and
    // firmware tools, found first on the path: no test runs the machine's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("XDG_MUSIC_DIR");
    const QString tools = home.filePath(QStringLiteral("bin"));
    QDir().mkpath(tools);
    for (const char* tool : {"dfu-util", "fw_printenv", "fw_setenv"}) {
        QFile script(tools + QLatin1Char('/') + QLatin1String(tool));
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\nexit 0\n");
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
    }
    qputenv("PATH", tools.toLocal8Bit() + ":" + qgetenv("PATH"));
    // The system bus is a socket of the run's own where no bus listens: drive mounting stays
    // off and the machine's bus is never reached.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS",
            "unix:path=" + home.filePath(QStringLiteral("system_bus_socket")).toLocal8Bit());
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
