#include "registration/TesselTypes.h"
#include "translators/MappingTranslators.h"

#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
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
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
