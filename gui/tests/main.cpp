#include "core/tests/TestSupport.h"

#include "gui/registration/TesselTypes.h"
#include "translators/MappingTranslators.h"

#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Fixtures of other areas clear the variable when they end: each test starts inside the run's
// device folder again.
class RunDeviceFolder : public ::testing::EmptyTestEventListener
{
public:
    explicit RunDeviceFolder(QByteArray folder) : m_folder(std::move(folder)) {}
    void OnTestStart(const ::testing::TestInfo&) override
    {
        if (qEnvironmentVariableIsEmpty("QM25_SYSROOT"))
            qputenv("QM25_SYSROOT", m_folder);
    }

private:
    QByteArray m_folder;
};

} // namespace

int main(int argc, char** argv)
{
    // The run ends with its threads gone, for the leak check (the skin's screens run on X).
    qm25test::awaitOtherThreadsAtExit();
    // Windows, icons and fonts need a GUI application (file icons a widgets one); the test
    // command names the offscreen platform.
    QApplication app(argc, argv);
    // No OpenGL offscreen: the scene graph draws in software, as the program chooses there.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    app.setOrganizationName(QStringLiteral("Halcyon"));
    app.setApplicationName(QStringLiteral("QM25-gui-tests"));
    registerMappingTranslators();
    registerQmlTypes();
    // Settings ("Scheme", "Skin") stay in the run's own folder.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    // The device tree (sensors, caches, fixed files) too, for tests without a folder of their own.
    QTemporaryDir devices;
    // The system bus is a socket of the run's own where no bus listens: the Wi-Fi layer finds
    // no connection manager and the machine's bus is never reached (the tests that need one
    // start a private bus and name it).
    qputenv("DBUS_SYSTEM_BUS_ADDRESS",
            "unix:path=" + devices.filePath(QStringLiteral("no-system-bus")).toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QM25_SYSROOT"))
        ::testing::UnitTest::GetInstance()->listeners().Append(
            new RunDeviceFolder(devices.path().toLocal8Bit()));
    return RUN_ALL_TESTS();
}
