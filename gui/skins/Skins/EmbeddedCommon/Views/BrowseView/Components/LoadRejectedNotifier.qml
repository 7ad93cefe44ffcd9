import QtQuick 2.12
import "../../.."
import "../../../../Common/StateNodes" as State

// A load the deck will not take: with "Lock playing deck" on, a playing deck keeps its track
// and the request is dropped without a sound. The browser tells the DJ so where the tap was,
// for a few seconds or until tapped away.
Rectangle {
    id: notifier

    property string profile: "/Client/Preferences/Profile/Application/"
    // The deck of the last refused request (1 to 4), 0 for none shown.
    property int deck: 0

    Identifiers { id: ids }
    State.QmlStateNode { id: lock; path: notifier.profile + "LockPlayingDeck" }

    // Called with the deck a load is asked for; true when the deck will refuse it (the hint
    // shows then).
    function check(requested) {
        var playing = Tessel.getProperty("/Engine/Deck" + requested + "/PlayState")
        var refused = lock.text === "On" && playing && playing.translator && playing.translator.state === true
        if (refused) {
            deck = requested
            shown.restart()
        }
        return refused
    }

    objectName: "loadRejectedHint"
    visible: deck > 0
    width: Math.min(parent ? parent.width - 48 : 720, 720)
    height: message.implicitHeight + 32
    radius: 8
    color: ids.panel
    border.color: ids.selection
    border.width: 2

    Timer {
        id: shown
        interval: 4000
        onTriggered: notifier.deck = 0
    }
    Text {
        id: message
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 16 }
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: ids.text
        font.pixelSize: 22
        text: qsTr("Deck %1 is playing and keeps its track: stop it first, or switch off \"Lock playing deck\" in the preferences.").arg(notifier.deck)
    }
    MouseArea {
        anchors.fill: parent
        onClicked: notifier.deck = 0
    }
}
