#include "assignments/AssignmentTypes.h"

#include <QGuiApplication>

#include <gmock/gmock.h>

// Tests run on the Qt main thread, which the state map treats as its idle thread. Controller
// scripts build Qt Quick items on their script threads, which needs the GUI application that
// the player has; nothing here renders, so the offscreen platform serves when none is set.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    veyAssignments::registerAssignmentTypes();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
