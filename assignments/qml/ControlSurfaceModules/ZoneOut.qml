import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

import OutputAssignment 0.1

Item {
    id: module
    objectName: "Zone Out Module"
    property int note

    Action {
        objectName: "Zone Out"
        channel: globalConfig.midiChannel
        note: module.note
        enabled: !globalConfig.shift
        path: globalConfig.zoneOutPath + "Active"
    }
    ValueOutputAssignment {
        objectName: "Zone Out LED"
        channel: globalConfig.midiChannel
        midiIndex: module.note
        messageType: type.note
        minimum: 1
        path: globalConfig.zoneOutPath + "Active"
    }
}
