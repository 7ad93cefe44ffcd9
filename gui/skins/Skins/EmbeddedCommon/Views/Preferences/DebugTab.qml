import QtQuick 2.12
import "../.."
import "../../Items" as Items
import "../../../Common/StateNodes" as State

// What the audio output went through since the start: every gap it played instead of music,
// by kind, with the last one, and the audio thread's load.
Rectangle {
    id: debugTab

    Identifiers { id: ids }

    objectName: "debugTab"
    color: ids.background
    // The preference pages scroll to the height of what they hold.
    implicitHeight: system.y + system.height + 24

    State.QmlStateNode { id: xruns; path: "/Host/AudioGapXruns" }
    State.QmlStateNode { id: xrunMilliseconds; path: "/Host/AudioGapXrunMilliseconds" }
    State.QmlStateNode { id: lateBlocks; path: "/Host/AudioGapLateBlocks" }
    State.QmlStateNode { id: lateBlockMilliseconds; path: "/Host/AudioGapLateBlockMilliseconds" }
    State.QmlStateNode { id: readerDry; path: "/Host/AudioGapReaderDry" }
    State.QmlStateNode { id: readerDryMilliseconds; path: "/Host/AudioGapReaderDryMilliseconds" }
    State.QmlStateNode { id: lastGap; path: "/Host/AudioGapLast" }
    State.QmlStateNode { id: threadLoad; path: "/Host/AudioThreadLoad" }

    Text {
        id: title
        anchors { left: parent.left; top: parent.top; margins: 24 }
        color: ids.text
        font.pixelSize: 26
        font.bold: true
        text: qsTr("Audio output")
    }

    Column {
        id: rows
        anchors { left: parent.left; right: parent.right; top: title.bottom; margins: 24 }
        spacing: 12

        Repeater {
            model: [
                { name: "Xrun", label: qsTr("Device xruns"), count: xruns, length: xrunMilliseconds },
                { name: "LateBlock", label: qsTr("Blocks not filled in time"), count: lateBlocks,
                  length: lateBlockMilliseconds },
                { name: "ReaderDry", label: qsTr("Track readers ran dry"), count: readerDry,
                  length: readerDryMilliseconds }
            ]
            delegate: Item {
                width: rows.width
                height: 40

                Text {
                    anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                    width: parent.width * 0.5
                    color: ids.dimText
                    font.pixelSize: 22
                    text: modelData.label
                }
                Text {
                    objectName: "gap" + modelData.name + "Count"
                    anchors { left: parent.horizontalCenter; verticalCenter: parent.verticalCenter }
                    width: 120
                    color: modelData.count.unnormalized > 0 ? ids.warning : ids.text
                    font.pixelSize: 22
                    font.bold: true
                    text: modelData.count.available ? modelData.count.unnormalized.toFixed(0) : "-"
                }
                Text {
                    objectName: "gap" + modelData.name + "Milliseconds"
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    color: ids.text
                    font.pixelSize: 22
                    text: modelData.length.available ? qsTr("%1 ms").arg(modelData.length.unnormalized.toFixed(0)) : ""
                }
            }
        }

        Item {
            width: rows.width
            height: 40
            Text {
                anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                color: ids.dimText
                font.pixelSize: 22
                text: qsTr("Last gap")
            }
            Text {
                objectName: "gapLast"
                anchors { left: parent.horizontalCenter; right: parent.right; verticalCenter: parent.verticalCenter }
                color: ids.text
                font.pixelSize: 20
                elide: Text.ElideRight
                text: lastGap.text.length > 0 ? lastGap.text : qsTr("none")
            }
        }

        Item {
            width: rows.width
            height: 40
            Text {
                anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                color: ids.dimText
                font.pixelSize: 22
                text: qsTr("Audio thread load")
            }
            Text {
                objectName: "audioThreadLoad"
                anchors { left: parent.horizontalCenter; verticalCenter: parent.verticalCenter }
                color: ids.text
                font.pixelSize: 22
                text: threadLoad.text
            }
        }
    }

    Items.SystemInfo {
        id: system
        anchors { left: parent.left; right: parent.right; top: rows.bottom; margins: 24; topMargin: 40 }
    }
}
