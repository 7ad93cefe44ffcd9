import QtQuick 2.12
import Tessel 1.0

// Where the loop ends: the edge ends at its sample and its flag points left, into the loop.
LoopBorder {
    itemAchor: WaveFormSubItem.Right
    pointsLeft: 1
}
