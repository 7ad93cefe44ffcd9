import QtQuick 2.12
import "../../../../EmbeddedCommon" as Embedded
import "../../../../Common/StateNodes" as State

// The bar a deck is in, counted from the track's first downbeat, or the bars left to its end,
// as the deck's bar view chooses; a tap switches between them.
Item {
    id: barInfo

    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/Track/"
    readonly property bool showsElapsed: viewMode.on

    Embedded.Identifiers { id: ids }
    State.QmlStateNode { id: loaded; path: barInfo.base + "SongLoaded" }
    State.QmlStateNode { id: analysed; path: barInfo.base + "SongAnalyzed" }
    State.QmlStateNode { id: viewMode; path: barInfo.base + "BarViewMode" }
    State.QmlStateNode { id: elapsed; path: barInfo.base + "BarsElapsed" }
    State.QmlStateNode { id: remaining; path: barInfo.base + "BarsRemaining" }

    objectName: "barInfo" + deck
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        spacing: 6
        Text {
            anchors.baseline: value.baseline
            color: ids.dimText
            font.pixelSize: 16
            text: barInfo.showsElapsed ? qsTr("BAR") : qsTr("BARS LEFT")
        }
        Text {
            id: value
            objectName: "bars" + barInfo.deck
            color: ids.text
            font.pixelSize: 20
            font.bold: true
            text: {
                var bars = barInfo.showsElapsed ? elapsed : remaining
                return loaded.on && analysed.on && bars.available ? String(bars.unnormalized) : "--"
            }
        }
    }
    // The readout is narrow: the tap reaches it a little around its text too.
    MouseArea {
        anchors { fill: parent; margins: -8 }
        enabled: viewMode.available
        onClicked: viewMode.toggle()
    }
}
