import QtQuick 2.12
import "../.."
import "../../../Common/StateNodes" as State
import ".." as Items

// Asks whether a drive's database may be upgraded while the library waits for the answer:
// 2 lets it upgrade, 0 leaves the drive as it is.
Rectangle {
    id: box

    Identifiers { id: ids }
    State.QmlStateNode { id: question; path: "/GUI/ShowDriveMigrationDialog" }
    State.QmlStateNode { id: driveName; path: "/GUI/DriveMigrationDialogDriveName" }

    function answer(value) {
        if (question.available)
            question.translator.unnormalized = value
    }

    objectName: "driveMigrationDialog"
    visible: question.unnormalized === 1
    width: 640
    height: 280
    radius: 8
    color: ids.panel
    border.color: ids.warning
    border.width: 2

    Text {
        objectName: "driveMigrationText"
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 32 }
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        color: ids.text
        font.pixelSize: 24
        text: qsTr("Halcyon Zenith database at '%1' about to be upgraded to Version 2.0, Proceed?").arg(driveName.text)
    }
    Row {
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 32 }
        spacing: 24
        Items.Button {
            objectName: "cancelDriveMigration"
            text: qsTr("CANCEL")
            onClicked: box.answer(0)
        }
        Items.Button {
            objectName: "confirmDriveMigration"
            text: qsTr("YES")
            lit: true
            litColor: ids.selection
            onClicked: box.answer(2)
        }
    }
}
