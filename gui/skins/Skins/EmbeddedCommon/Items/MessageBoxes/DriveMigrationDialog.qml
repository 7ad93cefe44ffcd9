import QtQuick 2.12
import "../../../Common/StateNodes" as State

// Asks whether a drive's database may be upgraded while the library waits for the answer:
// 2 lets it upgrade, 0 leaves the drive as it is.
ValueForwarderMessageBoxDialog {
    id: box

    State.QmlStateNode { id: driveName; path: "/GUI/DriveMigrationDialogDriveName" }

    objectName: "driveMigrationDialog"
    path: "/GUI/ShowDriveMigrationDialog"
    askValue: 1
    warning: true
    messageObjectName: "driveMigrationText"
    message: qsTr("Halcyon Zenith database at '%1' about to be upgraded to Version 2.0, Proceed?").arg(driveName.text)
    buttons: [{ name: "Cancel", objectName: "cancelDriveMigration", text: qsTr("CANCEL"), value: 0 },
              { name: "Yes", objectName: "confirmDriveMigration", text: qsTr("YES"), value: 2, lit: true }]
}
