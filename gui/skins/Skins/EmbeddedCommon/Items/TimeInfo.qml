import QtQuick 2.12
import ".."
import "../../Common/StateNodes" as State

// The elapsed or the remaining time of a deck's track, as the deck's time view chooses; a tap
// switches between them. Minutes, seconds and tenths ("-03:21.4"), hours only when there are.
Column {
    id: timeInfo

    property int deck: 1
    readonly property bool showsElapsed: viewMode.on
    // The room the time has, 0 for as much as it needs; in less, the figures get smaller.
    property real maximumWidth: 0

    Identifiers { id: ids }
    State.QmlStateNode { id: loaded; path: "/Engine/Deck" + timeInfo.deck + "/Track/SongLoaded" }
    State.QmlStateNode { id: viewMode; path: "/Engine/Deck" + timeInfo.deck + "/Track/TimeViewMode" }
    State.QmlStateNode { id: elapsed; path: "/Engine/Deck" + timeInfo.deck + "/Track/ElapsedTime" }
    State.QmlStateNode { id: remaining; path: "/Engine/Deck" + timeInfo.deck + "/Track/RemainingTime" }

    // A time translator's value as the player shows it; empty when it shows none.
    function clock(time) {
        if (!time.available || typeof time.translator.shortStringOptionalHourNormalized !== "string")
            return ""
        var whole = time.translator.shortStringOptionalHourNormalized
        if (whole.length === 0)
            return ""
        var hundredths = time.translator.millisecondsString
        return whole + "." + (hundredths.length > 0 ? hundredths.charAt(0) : "0")
    }

    Text {
        color: ids.dimText
        font.pixelSize: 16
        text: timeInfo.showsElapsed ? qsTr("ELAPSED") : qsTr("REMAINING")
    }
    Text {
        objectName: "time" + timeInfo.deck
        color: ids.text
        font.pixelSize: 40
        font.bold: true
        width: timeInfo.maximumWidth > 0 ? Math.min(implicitWidth, timeInfo.maximumWidth) : implicitWidth
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 20
        text: {
            var shown = loaded.on ? timeInfo.clock(timeInfo.showsElapsed ? elapsed : remaining) : ""
            return shown.length > 0 ? shown : "--:--"
        }
        MouseArea {
            anchors.fill: parent
            onClicked: viewMode.toggle()
        }
    }
}
