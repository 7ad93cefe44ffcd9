/*
 * Runs the waveform tests inside a QGuiApplication, registering the mapping translators and
 * waveform resources before the first test.
 */
#include "gui/waveform/WaveformRegistration.h"
#include "translators/MappingTranslators.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    registerMappingTranslators();
    initWaveformResources();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
