#include "assignments/AssignmentTypes.h"

#include <QGuiApplication>

#include <gmock/gmock.h>

// Tests run on the Qt main thread, which the state map treats as its idle thread. The
// assignment items are Qt Quick items, so the application is a GUI one (offscreen).
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    veyAssignments::registerAssignmentTypes();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
