import QtQuick 2.12

// What lies under a row's right end, shown as the row is swiped to the left: the deck on the
// right of the screen. Past the mark, letting go loads the row there.
Rectangle {
    id: item

    property int deck: 2
    // How far the row has gone (to the left, a positive figure), and how far it must go.
    property real offset: 0
    property real threshold: 1
    readonly property bool armed: offset >= threshold

    visible: offset > 0
    color: armed ? "#eac532" : "#3a3a3a"

    Text {
        anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
        color: item.armed ? "#000000" : "#ffffff"
        font.pixelSize: 20
        font.bold: true
        text: qsTr("\u25C0 LOAD TO DECK %1").arg(item.deck)
    }
}
