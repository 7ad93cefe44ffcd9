#pragma once

// The waveform items of module "Tessel" 1.0: "WaveFormItem", "WaveFormPosition",
// "WaveFormZoom", "WaveFormSubItem", "RiserCurve" and "WaveformOverviewView".
void registerWaveformQmlTypes();
