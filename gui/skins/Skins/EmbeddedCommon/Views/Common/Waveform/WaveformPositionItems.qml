import QtQuick 2.12
import Tessel 1.0

// The deck's play position as the waveform follows it: the engine writes a record per audio
// block, the item interpolates between them at the screen's frame rate. It draws nothing, but
// it must stay in the scene, or the position stops moving.
WaveFormPosition {
    id: positionItem

    property int deck: 1

    positionProperty: Tessel.getProperty("/Private/Deck" + deck + "/SamplePosition")
}
