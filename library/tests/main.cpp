#include "devices/tests/FakeUDisksBus.h"
#include "core/util/SerialThreadPool.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gmock/gmock.h>

// Tests run on the Qt main thread, which the state map treats as its idle thread and the job
// controller as its own.
int main(int argc, char** argv)
{
    // The private bus of the drive tests must be named before anything opens the system bus.
    FakeUDisksBus::prepareEnvironment();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    // The controllers keep their settings in the run's own folder.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    const int result = RUN_ALL_TESTS();
    // Work the tests left to the pools (track saves) ends before the statics it uses go.
    serialThreadPool()->waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    FakeUDisksBus::shutDown();
    return result;
}
