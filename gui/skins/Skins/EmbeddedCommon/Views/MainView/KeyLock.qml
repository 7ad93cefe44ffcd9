import QtQuick 2.12
import "../.."
import "../../Items" as Items
import "../../../Common/StateNodes" as State

// Key lock of a deck: lit while the tempo fader leaves the pitch alone.
Items.Button {
    id: keyLock

    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/Track/"

    Identifiers { id: ids }
    State.QmlStateNode { id: loaded; path: keyLock.base + "SongLoaded" }
    State.QmlStateNode { id: lock; path: keyLock.base + "KeyLock" }

    objectName: "keyLockButton" + deck
    width: 96
    height: 56
    fontSize: 16
    text: qsTr("KEY\nLOCK")
    litColor: ids.selection
    lit: lock.on
    enabled: loaded.on && lock.available && lock.editable
    onClicked: lock.toggle()
}
