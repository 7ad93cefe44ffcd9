import QtQuick 2.12
import "../../.."
import "../../../../Common/StateNodes" as State

// Whether the browser can play a track in the headphones before it is loaded: a player built
// without a preview channel says so instead of offering buttons that do nothing.
Entry {
    id: entry

    readonly property bool previews: Tessel.trackPreviewsFeature && previewChannel.text === "true"

    Identifiers { id: ids }
    State.QmlStateNode { id: previewChannel; path: "/Configuration/Preview" }

    title: qsTr("Track preview")

    Text {
        objectName: entry.objectName + "Value"
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
        wrapMode: Text.WordWrap
        color: entry.previews ? ids.text : ids.dimText
        font.pixelSize: 20
        text: entry.previews ? qsTr("The browser's preview buttons play a track in the headphones before it is loaded")
                             : qsTr("This player has no preview channel: tracks cannot be previewed")
    }
}
