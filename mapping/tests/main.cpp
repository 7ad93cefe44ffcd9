#include "assignments/AssignmentTypes.h"

#include <QCoreApplication>

#include <gmock/gmock.h>

// Tests run on the Qt main thread, which the state map treats as its idle thread. The
// assignment items are Qt Quick items, but nothing here renders, so no GUI application is
// needed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    veyAssignments::registerAssignmentTypes();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
