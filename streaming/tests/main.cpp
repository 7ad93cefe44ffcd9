#include "translators/MappingTranslators.h"

#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Descriptions are read as rich text, which needs the GUI application.
    QGuiApplication app(argc, argv);
    // Every provider keeps a cache folder: one made without a fixture's root goes here.
    QTemporaryDir root;
    qputenv("QM25_SYSROOT", root.path().toUtf8());
    // Settings (the services' addresses, a provider's switch) stay in the run's own folder, in
    // either format, for the tests without a fixture of their own too.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    registerMappingTranslators();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
