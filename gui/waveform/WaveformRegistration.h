#pragma once

// Registers the waveform items with QML (module "Tessel" 1.0) and loads their shader resources.
void registerWaveformQmlTypes();
// Loads the shader resources alone (for programs that make the items from C++).
void initWaveformResources();
