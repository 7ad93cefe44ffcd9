#include "translators/MappingTranslators.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Descriptions are read as rich text, which needs the GUI application.
    QGuiApplication app(argc, argv);
    // Every provider keeps a cache folder: one made without a fixture's root goes here.
    QTemporaryDir root;
    qputenv("QM25_SYSROOT", root.path().toUtf8());
    registerMappingTranslators();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
