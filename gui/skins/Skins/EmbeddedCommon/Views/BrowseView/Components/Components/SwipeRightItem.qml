import QtQuick 2.12

// What lies under a row's left end, shown as the row is swiped to the right: the deck on the
// left of the screen. Past the mark, letting go loads the row there.
Rectangle {
    id: item

    property int deck: 1
    // How far the row has gone, and how far it must go to load.
    property real offset: 0
    property real threshold: 1
    readonly property bool armed: offset >= threshold

    visible: offset > 0
    color: armed ? "#eac532" : "#3a3a3a"

    Text {
        anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
        color: item.armed ? "#000000" : "#ffffff"
        font.pixelSize: 20
        font.bold: true
        text: qsTr("LOAD TO DECK %1 \u25B6").arg(item.deck)
    }
}
