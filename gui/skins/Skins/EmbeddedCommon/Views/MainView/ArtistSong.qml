import QtQuick 2.12
import "../.."
import "../../../Common/StateNodes" as State

// The title and artist of a deck's track; its file name when it has no title.
Column {
    id: artistSong

    property int deck: 1

    Identifiers { id: ids }
    State.QmlStateNode { id: song; path: "/Engine/Deck" + artistSong.deck + "/Track/SongName" }
    State.QmlStateNode { id: artist; path: "/Engine/Deck" + artistSong.deck + "/Track/ArtistName" }
    State.QmlStateNode { id: fileName; path: "/Engine/Deck" + artistSong.deck + "/Track/FileName" }

    spacing: 4

    Text {
        objectName: "songName" + artistSong.deck
        width: artistSong.width
        elide: Text.ElideRight
        color: ids.text
        font.pixelSize: 30
        font.bold: true
        // A title a little too long shrinks before it is cut, so "No track loaded" reads whole
        // beside the edit buttons; a longer one still ends in an ellipsis.
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 22
        // A file without a title tag still names the track.
        text: song.text.length > 0 ? song.text : (fileName.text.length > 0 ? fileName.text : qsTr("No track loaded"))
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
