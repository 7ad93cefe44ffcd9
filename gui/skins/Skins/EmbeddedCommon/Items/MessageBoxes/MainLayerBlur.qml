import QtQuick 2.12
import "../Base" as Base

// What a message box stands on: the main view under it blurred and dimmed, and its touches
// kept from the views below. The blur is the main view drawn small and stretched back, which
// costs one small pass while a box is open and none otherwise.
Base.OverlayBase {
    id: layer

    property Item mainLayer: null

    ShaderEffectSource {
        anchors.fill: parent
        z: -1
        visible: layer.open && layer.mainLayer !== null
        sourceItem: visible ? layer.mainLayer : null
        sourceRect: layer.mainLayer ? Qt.rect(layer.x - layer.mainLayer.x, layer.y - layer.mainLayer.y, layer.width, layer.height)
                                    : Qt.rect(0, 0, 0, 0)
        textureSize: Qt.size(Math.max(1, layer.width / 10), Math.max(1, layer.height / 10))
        smooth: true
        live: visible
        // Opaque: the sharp view under it would show through otherwise.
    }
}
