#include "shell/ApplicationIdentity.h"
#include "shell/TesselApplication.h"
#include "util/CommandLine.h"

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
    return RUN_ALL_TESTS();
}
