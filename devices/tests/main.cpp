#include "devices/tests/FakeUDisksBus.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The private bus must be named before anything opens the system bus.
    FakeUDisksBus::prepareEnvironment();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    FakeUDisksBus::shutDown();
    return result;
}
