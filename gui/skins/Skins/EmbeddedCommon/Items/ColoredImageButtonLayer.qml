import QtQuick 2.12
import ".."

// A button's face drawn from a picture in one colour: the text colour at rest, the lit colour
// while the button is lit, lighter while pressed, dimmed while the button is disabled.
Item {
    id: layer

    property alias source: image.source
    property bool pressed: false
    property bool lit: false
    property color color: ids.text
    property color litColor: ids.selection
    // The picture's share of the face.
    property real share: 0.7
    readonly property alias ready: image.ready

    Identifiers { id: ids }

    ColoredImage {
        id: image
        anchors.centerIn: parent
        width: Math.min(layer.width, layer.height) * layer.share
        height: width
        color: layer.pressed ? Qt.lighter(layer.lit ? layer.litColor : layer.color, 1.3)
                             : (layer.lit ? layer.litColor : layer.color)
        opacity: layer.enabled ? 1.0 : 0.4
    }
}
