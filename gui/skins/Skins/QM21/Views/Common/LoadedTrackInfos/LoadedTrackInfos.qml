import QtQuick 2.12

// The player's two decks side by side.
Row {
    id: infos

    property int decks: 2

    Repeater {
        model: infos.decks
        delegate: LoadedTrackInfo {
            deck: index + 1
            width: infos.width / infos.decks
            height: infos.height
        }
    }
}
