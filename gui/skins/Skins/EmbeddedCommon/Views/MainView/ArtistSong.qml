import QtQuick 2.12
import "../.."
import "../../../Common/StateNodes" as State

// The title and artist of a deck's track.
Column {
    id: artistSong

    property int deck: 1

    Identifiers { id: ids }
    State.QmlStateNode { id: song; path: "/Engine/Deck" + artistSong.deck + "/Track/SongName" }
    State.QmlStateNode { id: artist; path: "/Engine/Deck" + artistSong.deck + "/Track/ArtistName" }

    spacing: 4

    Text {
        objectName: "songName" + artistSong.deck
        width: artistSong.width
        elide: Text.ElideRight
        color: ids.text
        font.pixelSize: 30
        font.bold: true
        text: song.text.length > 0 ? song.text : qsTr("No track loaded")
    }
    Text {
        objectName: "artistName" + artistSong.deck
        width: artistSong.width
        elide: Text.ElideRight
        color: ids.dimText
        font.pixelSize: 22
        text: artist.text
    }
}
