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
    // Icons, fonts, textures and windows need a GUI application; without a display it is offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Halcyon"));
    app.setApplicationName(QStringLiteral("QM25-gui-tests"));
    // Offscreen has no OpenGL; every test, run alone or not, draws in software.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    // The settings ("Scheme", "Skin") of the tests live in a folder of their own.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    registerMappingTranslators();
    registerQmlTypes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
