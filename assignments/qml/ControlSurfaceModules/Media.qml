import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

import OutputAssignment 0.1

// Media sources and eject, for a Source button with LED beside an LED-less Eject button
// (sourceNote set) or for an Eject button with LED whose shifted press selects the source.
Item {
    id: module
    objectName: "Media Module"
    property int ejectNote
    property int sourceNote: -1
    property int networkLedNote: -1
    // One entry per removable-device LED, with the roles slot, type and note.
    property var removableDeviceModel: []
    readonly property int channel: globalConfig.midiChannel
    readonly property string controllerPath: "/Client/Librarian/DevicesController/"
    readonly property var pDeviceSlots: Tessel.getProperty(controllerPath + "DeviceSlots")
    readonly property var deviceSlots: Props.entries(pDeviceSlots)
    readonly property string activeSlot: Props.string(pDeviceSlots)
    readonly property var pCurrentDeviceType: Tessel.getProperty(controllerPath + "CurrentDeviceType")
    readonly property string currentDeviceType: Props.string(pCurrentDeviceType)

    Loader {
        active: module.sourceNote !== -1
        sourceComponent: Item {
            Action {
                objectName: "Source/Quick Browser Source"
                channel: module.channel
                note: module.sourceNote
                enabled: !globalConfig.showLoadProfileDialog
                path: globalConfig.shift ? "/GUI/Views/ToggleQuickBrowserSource" : "/GUI/SelectDatabaseSource"
            }
            ValueOutputAssignment {
                objectName: "Source LED"
                channel: module.channel
                midiIndex: module.sourceNote
                messageType: type.note
                minimum: 1
                path: "/GUI/SelectDatabaseSource"
            }
            Action {
                objectName: "Eject"
                channel: module.channel
                note: module.ejectNote
                enabled: !globalConfig.showLoadProfileDialog && !globalConfig.shift
                path: "/GUI/EjectDatabaseSource"
            }
        }
    }
    Loader {
        active: module.sourceNote === -1
        sourceComponent: Item {
            Action {
                objectName: "Eject/Source"
                channel: module.channel
                note: module.ejectNote
                enabled: !globalConfig.showLoadProfileDialog
                path: globalConfig.shift ? "/GUI/SelectDatabaseSource" : "/GUI/EjectDatabaseSource"
            }
            ValueOutputAssignment {
                objectName: "Eject LED"
                channel: module.channel
                midiIndex: module.ejectNote
                messageType: type.note
                minimum: 1
                path: "/GUI/EjectDatabaseSource"
            }
        }
    }
    Loader {
        active: module.networkLedNote > 0
        sourceComponent: StatusLed {
            readonly property var pSockets: Tessel.getProperty("/Network/NumberOfDirectorySockets")
            objectName: "Network LED"
            channel: module.channel
            note: module.networkLedNote
            ledValue: module.currentDeviceType === "NETWORK" ? 127 : Props.unnormalized(pSockets) > 0 ? 1 : 0
        }
    }
    Repeater {
        model: module.removableDeviceModel
        delegate: StatusLed {
            readonly property var entry: model.modelData !== undefined ? model.modelData : model
            readonly property bool hasSlot: entry.slot !== undefined && entry.slot !== null && String(entry.slot) !== ""
            readonly property var pPresence: hasSlot
                ? Tessel.getProperty("/Configuration/USBSlot/" + entry.slot + "/Label")
                : Tessel.getProperty(module.controllerPath + (entry.type === "SD" ? "HasSDCardConnected"
                                                                                  : "HasUsbDeviceConnected"))
            readonly property string label: hasSlot ? Props.string(pPresence) : ""
            objectName: (hasSlot ? label : entry.type) + " Status LED"
            channel: module.channel
            note: entry.note
            ledValue: hasSlot ? (module.activeSlot === label ? 127 : module.deviceSlots.indexOf(label) >= 0 ? 1 : 0)
                              : (module.currentDeviceType === entry.type ? 127 : Props.state(pPresence) ? 1 : 0)
        }
    }
}
