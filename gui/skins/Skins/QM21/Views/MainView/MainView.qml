import QtQuick 2.12
import "../Common/LoadedTrackInfos"

// The main screen: each deck's track, tempo, time and transport.
Item {
    id: mainView

    objectName: "mainView"

    LoadedTrackInfos {
        anchors.fill: parent
    }
}
