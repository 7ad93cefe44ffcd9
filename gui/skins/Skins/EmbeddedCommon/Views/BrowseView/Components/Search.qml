import QtQuick 2.12
import "../../.."
import "../../../../Common/StateNodes" as State

// The search field of the track list: what is typed narrows the list at once.
Rectangle {
    id: search

    // The search property of the list the field searches.
    property string path: "/Client/Librarian/Collection/Search"

    Identifiers { id: ids }
    State.QmlStateNode { id: searchText; path: search.path }

    height: 56
    radius: 6
    color: ids.panel
    border.color: input.activeFocus ? ids.selection : ids.button
    border.width: 2

    TextInput {
        id: input
        objectName: "searchField"
        anchors { left: parent.left; right: clear.left; verticalCenter: parent.verticalCenter; leftMargin: 16; rightMargin: 8 }
        color: ids.text
        font.pixelSize: 22
        clip: true
        selectByMouse: true
        onTextChanged: {
            if (searchText.available && searchText.text !== text)
                searchText.translator.string = text
        }
    }
    Text {
        anchors { left: input.left; verticalCenter: parent.verticalCenter }
        visible: input.text.length === 0 && !input.activeFocus
        color: ids.dimText
        font.pixelSize: 22
        text: qsTr("Search")
    }
    // The list brings back the text typed for it when it is shown again.
    Connections {
        target: searchText.translator
        ignoreUnknownSignals: true
        function onStringChanged() {
            if (input.text !== searchText.text)
                input.text = searchText.text
        }
    }
    Text {
        id: clear
        objectName: "clearSearch"
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        visible: input.text.length > 0
        color: ids.dimText
        font.pixelSize: 24
        text: "\u2715"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -12
            onClicked: input.text = ""
        }
    }
}
