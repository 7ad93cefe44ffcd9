#include "translators/MappingTranslators.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Icons, fonts and textures need a GUI application; without a display it is offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Halcyon"));
    app.setApplicationName(QStringLiteral("QM25-gui-tests"));
    // The settings ("Scheme", "Skin") of the tests live in a folder of their own.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    registerMappingTranslators();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
