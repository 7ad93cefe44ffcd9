import QtQuick 2.12
import "MainView"

Rectangle {
    color: "black"

    MainView {
        anchors.fill: parent
    }
}
