import QtQuick 2.12
import "../../../Common/StateNodes" as State

// Layer B was switched off while one of its decks held a track: the player unloads those decks
// with it, and the box says which ones did, so that a DJ who switched it off by mistake knows
// what to load again. The layer B decks of a two-deck player are decks 3 and 4.
MessageBoxDialog {
    id: box

    readonly property bool layerB: preference.on
    property var unloaded: []

    objectName: "layerBDisableDialog"
    title: qsTr("Layer B is off")
    message: box.unloaded.length === 1
             ? qsTr("Deck %1 held a track in layer B: it was unloaded.").arg(box.unloaded[0])
             : qsTr("Decks %1 held tracks in layer B: they were unloaded.").arg(box.unloaded.join(qsTr(" and ")))

    State.QmlStateNode { id: preference; path: "/Client/Preferences/LayerB" }

    // The preference changes before the decks let go of their tracks: what they hold now is
    // what goes.
    onLayerBChanged: {
        if (layerB)
            return
        var decks = []
        for (var i = 0; i < layerBDecks.count; ++i)
            if (layerBDecks.itemAt(i).loaded)
                decks.push(layerBDecks.itemAt(i).deck)
        if (decks.length === 0)
            return
        box.unloaded = decks
        box.open = true
    }

    Item {
        Repeater {
            id: layerBDecks
            model: [3, 4]
            delegate: Item {
                id: slot
                readonly property int deck: modelData
                readonly property bool loaded: songLoaded.on
                State.QmlStateNode { id: songLoaded; path: "/Engine/Deck" + slot.deck + "/Track/SongLoaded" }
            }
        }
    }
}
