import QtQuick 2.12
import "../StateNodes" as State

// The skin's own warnings, for the developer running with option "aaa".
Rectangle {
    id: warnings

    State.QmlStateNode { id: warningState; path: "/GUI/QmlWarnings" }

    readonly property bool accessAllAreas: typeof Tessel.hasCommandLineArgument === "function"
                                           && Tessel.hasCommandLineArgument("aaa")
    property bool dismissed: false

    objectName: "qmlWarnings"
    visible: accessAllAreas && !dismissed && warningState.text.length > 0
    color: "#cc000000"
    height: Math.min(parent ? parent.height / 3 : 200, warningText.implicitHeight + 24)

    Text {
        id: warningText
        anchors { fill: parent; margins: 12 }
        color: "#ff6060"
        font.pixelSize: 14
        wrapMode: Text.Wrap
        text: warningState.text
    }
    MouseArea {
        anchors.fill: parent
        onClicked: warnings.dismissed = true
    }
}
