import QtQuick 2.12
import "../../../EmbeddedCommon/Views/Common/WaveformOverview"
import "../../../Common/StateNodes" as State

// The overviews of the decks the screen shows now, one above the other in deck order.
Column {
    id: overviews

    State.QmlStateNode { id: activeDecks; path: "/GUI/Decks/ActiveDecks" }

    readonly property var decks: activeDecks.entries.length > 0 ? activeDecks.entries : ["1", "2"]
    property real overviewHeight: 40

    spacing: 4

    Repeater {
        model: overviews.decks
        delegate: WaveformOverview {
            deck: parseInt(modelData)
            width: overviews.width
            height: overviews.overviewHeight
        }
    }
}
