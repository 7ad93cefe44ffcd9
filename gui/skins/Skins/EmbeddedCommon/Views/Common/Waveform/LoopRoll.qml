import QtQuick 2.12
import Tessel 1.0

// The span a loop roll repeats, under the waveform: the engine reports it with the play
// position, so the waveform shows it only while a roll runs.
LoopBody {
    color: "#40eac532"
    layer: WaveFormSubItem.LoopRollScaled
}
