import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

// Recording and playback of the controller's own MIDI, under shift and only while the
// preferences allow it. A release writes the same value again (0.0 is not below the output's
// minimum).
Item {
    id: module
    objectName: "MIDI Learn Module"
    property int stopRecPlayNote
    property int startRecNote
    property int startPlayNote

    Repeater {
        model: [{ name: "Stop MIDI Recording/Playback", note: module.stopRecPlayNote, value: 0 },
                { name: "Start MIDI Recording", note: module.startRecNote, value: 1 },
                { name: "Start MIDI Playback", note: module.startPlayNote, value: 2 }]
        delegate: ValueNoteAssignment {
            objectName: modelData.name
            channel: globalConfig.midiChannel
            note: modelData.note
            enabled: globalConfig.shift && globalConfig.recordAndPlayEnabled
            output: SetToValueOutput {
                unnormalized: true
                valueToSet: modelData.value
                target: PropertyTarget { path: devicePath + "/RecordAndPlayback" }
            }
        }
    }
}
