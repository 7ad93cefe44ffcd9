import QtQuick 2.12
import "../.."

// The heading over one kind of source in the source list: the streaming services come first,
// then the drives (this player's and other players').
Item {
    id: heading

    // The source's kind, as the model gives it.
    property string kind

    readonly property bool streaming: kind === "1" || kind === "Streaming"

    Identifiers { id: ids }

    height: 40

    Text {
        anchors { left: parent.left; leftMargin: 12; bottom: parent.bottom; bottomMargin: 6 }
        color: ids.dimText
        font.pixelSize: 16
        font.bold: true
        text: heading.streaming ? qsTr("STREAMING") : qsTr("DRIVES")
    }
}
