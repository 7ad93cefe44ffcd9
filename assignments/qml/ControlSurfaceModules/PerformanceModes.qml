import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

import veyAssignments 1.0

// One button per pad mode: it selects its mode and, pressed again, toggles between its mode
// and its alternative.
Item {
    id: module
    objectName: "Performance Modes Module " + deckConfig.name
    property var modesModel: []

    Repeater {
        model: module.modesModel
        delegate: Item {
            id: button
            // A list model's roles or a script array's entries.
            readonly property var entry: model.modelData !== undefined ? model.modelData : model
            readonly property string view: entry.view
            readonly property string altView: entry.altView !== undefined ? entry.altView : ""
            readonly property int note: entry.note

            ValueNoteAssignment {
                objectName: button.view + " " + deckConfig.name
                channel: deckConfig.midiChannel
                note: button.note
                enabled: deckConfig.padsEnabled
                output: QtObject {
                    function setValue(channel, value, assignmentEnabled, timestamp) {
                        if (!assignmentEnabled || value <= 0)
                            return
                        var mode = deckConfig.padsMode
                        if (mode === button.altView || mode !== button.view)
                            Props.setString(deckConfig.pPadsView, button.view)
                        else if (button.altView !== "")
                            Props.setString(deckConfig.pPadsView, button.altView)
                    }
                }
            }
            OutputAssignment {
                objectName: button.view + " RGB LED " + deckConfig.name
                readonly property color ledColor: !deckConfig.padsEnabled ? globalConfig.padDisabledColor
                                                  : button.altView !== "" && deckConfig.padsMode === button.altView
                                                    ? globalConfig.padsModeSelectedAltColor
                                                  : deckConfig.padsMode === button.view
                                                    ? globalConfig.padsModeSelectedColor
                                                  : globalConfig.padOffColor
                properties: ({ 'ledColor': '' })
                function send() {
                    if (device && device.sendColor)
                        device.sendColor(deckConfig.midiChannel, button.note, ledColor)
                }
            }
        }
    }
}
