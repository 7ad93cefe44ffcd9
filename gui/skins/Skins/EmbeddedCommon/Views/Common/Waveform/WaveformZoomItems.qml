import QtQuick 2.12
import Tessel 1.0

// How much of the track the waveform shows: the seconds the DJ picked for every deck, stretched
// by the deck's tempo offset so that the beats keep their spacing on the screen.
WaveFormZoom {
    id: zoomItem

    property int deck: 1

    amountOfSecondsVisibleProperty: Tessel.getProperty("/Engine/Master/WaveformZoom")
    speedProperty: Tessel.getProperty("/Engine/Deck" + deck + "/SpeedState")
}
