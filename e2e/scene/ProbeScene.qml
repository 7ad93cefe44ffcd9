import QtQuick 2.12

Rectangle {
    id: scene

    property int taps: 0
    property bool held: false

    objectName: "sceneRoot"
    width: 900
    height: 600
    color: "black"

    Rectangle {
        objectName: "button"
        x: 20; y: 20; width: 160; height: 60
        MouseArea {
            anchors.fill: parent
            onClicked: scene.taps++
            onPressed: scene.held = true
            onReleased: scene.held = false
        }
    }

    Rectangle {
        objectName: "coveredButton"
        x: 20; y: 110; width: 160; height: 60
        MouseArea { anchors.fill: parent; onClicked: scene.taps += 100 }
    }
    // A dialog over the second button takes its touches.
    Rectangle {
        objectName: "dialog"
        x: 0; y: 100; width: 300; height: 80
        color: "#80303030"
        MouseArea { anchors.fill: parent }
    }

    Rectangle {
        objectName: "hiddenButton"
        x: 20; y: 190; width: 160; height: 20
        visible: false
        MouseArea { anchors.fill: parent; onClicked: scene.taps += 1000 }
    }

    Rectangle {
        x: 20; y: 230; width: 300; height: 40
        color: "#202020"
        TextInput {
            objectName: "field"
            anchors.fill: parent
            color: "white"
            font.pixelSize: 20
        }
    }

    // Follows the finger from where it lands; up is faster.
    Rectangle {
        id: relative
        property real value: 0
        objectName: "relativeFader"
        x: 400; y: 40; width: 60; height: 400
        color: "#404040"
        MouseArea {
            property real startY: 0
            property real startValue: 0
            anchors.fill: parent
            onPressed: { startY = mouse.y; startValue = relative.value }
            onPositionChanged: relative.value = Math.max(-8, Math.min(8, startValue + (startY - mouse.y) * 16 / 400))
        }
    }
    Text {
        objectName: "relativeValue"
        x: 400; y: 450
        color: "white"
        text: (relative.value >= 0 ? "+" : "") + relative.value.toFixed(2) + "%"
    }

    // Jumps to the finger; right is faster.
    Rectangle {
        id: absolute
        property real value: 0
        objectName: "absoluteFader"
        x: 500; y: 500; width: 300; height: 40
        color: "#404040"
        MouseArea {
            anchors.fill: parent
            function follow(x) { absolute.value = Math.max(-10, Math.min(10, (x - width / 2) * 20 / width)) }
            onPressed: follow(mouse.x)
            onPositionChanged: follow(mouse.x)
        }
    }
    Text {
        objectName: "absoluteValue"
        x: 500; y: 550
        color: "white"
        text: (absolute.value >= 0 ? "+" : "") + absolute.value.toFixed(2) + "%"
    }

    // The layout walk's fixture: controls in lists that scroll and in one that cannot.
    component WalkButton: Rectangle {
        property alias label: caption.text
        signal clicked()
        width: 100; height: 40
        color: "#406080"
        Text { id: caption; anchors.centerIn: parent; color: "white"; font.pixelSize: 16 }
        MouseArea { anchors.fill: parent; onClicked: parent.clicked() }
    }
    Item {
        objectName: "walkRoot"
        x: 600; y: 20; width: 280; height: 460

        ListView {
            objectName: "walkList"
            x: 20; y: 0; width: 240; height: 200
            clip: true
            model: 6
            delegate: Item {
                objectName: "walkRow" + index
                width: 240; height: 50
                WalkButton {
                    objectName: "walkChoice" + index
                    y: 5
                    width: index === 1 ? 300 : 100
                    label: index === 5 ? "A LABEL TOO LONG" : "ON"
                }
                // A clip of the row's own cuts its second button, wherever the list scrolls.
                Item {
                    x: 120; y: 5; width: index === 2 ? 50 : 110; height: 40
                    clip: true
                    WalkButton { objectName: "walkInner" + index; width: 100; label: "OFF" }
                }
            }
        }

        Flickable {
            objectName: "walkFixed"
            x: 20; y: 240; width: 240; height: 100
            clip: true
            contentWidth: width
            contentHeight: height
            WalkButton { objectName: "walkFixedWhole"; y: 10; label: "ON" }
            WalkButton { objectName: "walkFixedCut"; y: 80; label: "OFF" }
        }
    }
}
