import QtQuick 2.12
import Tessel 1.0

// Where the loop starts: the edge begins at its sample and its flag points right, into the loop.
LoopBorder {
    itemAchor: WaveFormSubItem.Left
    pointsLeft: 0
}
