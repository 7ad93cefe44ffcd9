import QtQml 2.12
import "../../../Common/StateNodes" as State

// One property of another player as this player mirrors it: the mirror holds the peer's
// value as JSON text ({"state": ..., "value": ..., "string": ...}); unreadable text reads as
// nothing.
QtObject {
    id: retriever

    // The peer's id and the property's path on the peer; either empty: nothing is read.
    property string hostId
    property string remotePath
    readonly property var node: State.QmlStateNode {
        path: retriever.hostId.length > 0 && retriever.remotePath.length > 0
              ? "/RemoteState/" + retriever.hostId + "/RemoteProperties" + retriever.remotePath : ""
    }
    readonly property bool available: node.available && node.text.length > 0
    readonly property var object: {
        if (!available)
            return ({})
        try {
            var parsed = JSON.parse(node.text)
            return parsed !== null && typeof parsed === "object" ? parsed : ({})
        } catch (e) {
            return ({})
        }
    }
    readonly property bool state: object.state === true
    readonly property real value: typeof object.value === "number" ? object.value : 0
    readonly property string string: typeof object.string === "string" ? object.string : ""
}
