import QtQuick 2.12
import "../../.."
import "../../../../Common/StateNodes" as State

// The name of the drive the library works on, or a plain word that there is none.
Text {
    readonly property bool hasDrive: currentDeviceName.text.length > 0

    Identifiers { id: ids }
    State.QmlStateNode { id: currentDeviceName; path: "/Client/Librarian/DevicesController/CurrentDeviceName" }

    elide: Text.ElideMiddle
    color: hasDrive ? ids.text : ids.dimText
    font.pixelSize: 20
    text: hasDrive ? currentDeviceName.text : qsTr("No drive")
}
