import QtQuick 2.12
import "../../.."
import "../../../../Common/StateNodes" as State

// Lit while the microphone's talk-over ducks the music; only on players that have it.
IconIndicator {
    id: indicator

    Identifiers { id: ids }
    State.QmlStateNode { id: talkover; path: "/Client/Preferences/MicTalkover" }

    visible: talkover.available
    lit: talkover.on
    litColor: ids.warning
    text: qsTr("TALK")
}
