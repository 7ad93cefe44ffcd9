import QtQuick 2.12

// One panel per deck: the loaded track, its tempo and time, and the transport buttons.
Row {
    id: mainView

    Repeater {
        model: 2

        delegate: Rectangle {
            id: deck

            property int number: index + 1
            property string base: "/Engine/Deck" + number + "/"
            property var play: Tessel.getProperty(base + "Play")
            property var playState: Tessel.getProperty(base + "PlayState")
            property var cue: Tessel.getProperty(base + "Track/CueAction")
            property var sync: Tessel.getProperty(base + "Sync")
            property var songName: Tessel.getProperty(base + "Track/SongName")
            property var artistName: Tessel.getProperty(base + "Track/ArtistName")
            property var bpm: Tessel.getProperty(base + "CurrentBPM")
            property var elapsed: Tessel.getProperty(base + "Track/ElapsedTime")

            function text(property) {
                return property && property.translator ? property.translator.string : ""
            }
            function isOn(property) {
                return property && property.translator ? property.translator.state : false
            }
            function setOn(property, on) {
                if (property && property.translator)
                    property.translator.state = on
            }

            objectName: "deck" + number
            width: mainView.width / 2
            height: mainView.height
            color: "black"
            border.color: "#333333"

            Column {
                anchors.fill: parent
                anchors.margins: 16
                spacing: 8

                Text { objectName: "songName" + deck.number; color: "white"; font.pixelSize: 28; text: deck.text(deck.songName) }
                Text { objectName: "artistName" + deck.number; color: "#aaaaaa"; font.pixelSize: 20; text: deck.text(deck.artistName) }
                Text { objectName: "bpm" + deck.number; color: "white"; font.pixelSize: 24; text: deck.text(deck.bpm) }
                Text { objectName: "time" + deck.number; color: "white"; font.pixelSize: 24; text: deck.text(deck.elapsed) }

                Row {
                    spacing: 12

                    Rectangle {
                        objectName: "playButton" + deck.number
                        width: 120
                        height: 80
                        color: deck.isOn(deck.playState) ? "#eac532" : "#444444"
                        Text { anchors.centerIn: parent; text: "Play"; color: "white" }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: deck.setOn(deck.play, !deck.isOn(deck.play))
                        }
                    }
                    Rectangle {
                        objectName: "cueButton" + deck.number
                        width: 120
                        height: 80
                        color: cueArea.pressed ? "#eac532" : "#444444"
                        Text { anchors.centerIn: parent; text: "Cue"; color: "white" }
                        MouseArea {
                            id: cueArea
                            anchors.fill: parent
                            onPressed: deck.setOn(deck.cue, true)
                            onReleased: deck.setOn(deck.cue, false)
                            onCanceled: deck.setOn(deck.cue, false)
                        }
                    }
                    Rectangle {
                        objectName: "syncButton" + deck.number
                        width: 120
                        height: 80
                        color: deck.isOn(deck.sync) ? "#eac532" : "#444444"
                        Text { anchors.centerIn: parent; text: "Sync"; color: "white" }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: deck.setOn(deck.sync, !deck.isOn(deck.sync))
                        }
                    }
                }
            }
        }
    }
}
