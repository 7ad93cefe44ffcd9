#include "registration/TesselTypes.h"
#include "translators/MappingTranslators.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Windows need a GUI application; the test command names the offscreen platform.
    QGuiApplication app(argc, argv);
    // Offscreen has no OpenGL; every test, run alone or not, draws in software.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    registerMappingTranslators();
    registerQmlTypes();
    // Settings stay in the run's own folder.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
