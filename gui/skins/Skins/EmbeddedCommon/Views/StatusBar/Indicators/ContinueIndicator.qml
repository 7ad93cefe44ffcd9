import QtQuick 2.12
import "../../.."
import "../../../../Common/StateNodes" as State

// Lit while the decks go on with the next track of the list at a track's end.
IconIndicator {
    id: indicator

    readonly property bool on: autoPlay.on

    Identifiers { id: ids }
    State.QmlStateNode { id: autoPlay; path: "/Client/Preferences/Profile/Application/AutoPlay" }

    lit: on
    litColor: ids.play
    text: "↻"
}
