import QtQuick 2.12
import Tessel 1.0
import "../../.."

// Where the track would be without the slip: a thin line that runs on while a slipped action
// (a loop roll, a scratch, a held cue) plays something else. Shown only in slip mode.
Rectangle {
    id: slip

    property WaveFormItem waveForm: null

    Identifiers { id: ids }

    visible: waveForm !== null && waveForm.isSlipModeActive
    x: waveForm ? waveForm.slipPosition * waveForm.width - width / 2 : 0
    width: 2
    height: waveForm ? waveForm.height : 0
    color: ids.play
    opacity: 0.7
}
