import QtQuick 2.12
import "../../.."
import "../../../Items/EmbeddedTextInput"
import "../../../StateNodes/States" as States

// The search field of the track list: what is typed, on the touch keyboard or a physical one,
// narrows the list at once.
EmbeddedTextInput {
    id: search

    // The search property of the list the field searches.
    property string path: "/Client/Librarian/Collection/Search"

    States.SearchState { id: searchState; path: search.path }
    Identifiers { id: ids }

    // The fields searched are chosen in the search menu.
    signal menuRequested()

    inputName: "searchField"
    placeholder: qsTr("Search")
    input.anchors.rightMargin: clear.width + menu.width + 40
    // Enter only puts the keyboard away: the list already shows what was found.
    onAccepted: closeKeyboard()
    onTextChanged: {
        if (searchState.text !== text)
            searchState.find(text)
    }
    // The list brings back the text typed for it when it is shown again.
    Connections {
        target: searchState.query.translator
        ignoreUnknownSignals: true
        function onStringChanged() {
            if (search.text !== searchState.text)
                search.text = searchState.text
        }
    }
    Text {
        id: menu
        objectName: "searchMenuButton"
        anchors { right: clear.visible ? clear.left : parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        color: ids.dimText
        font.pixelSize: 24
        text: "☰"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -10
            onClicked: search.menuRequested()
        }
    }
    Text {
        id: clear
        objectName: "clearSearch"
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        visible: search.text.length > 0
        color: ids.dimText
        font.pixelSize: 24
        text: "\u2715"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -12
            onClicked: search.text = ""
        }
    }
}
