import QtQuick 2.12

// A picture drawn in one colour: its shape (the coverage of its pixels) filled with `color`,
// so that an icon from the platform reads like the skin's own text. Nothing is drawn until the
// picture has been read; `status` tells the owner, which may draw something else meanwhile.
Item {
    id: colored

    property alias source: picture.source
    property color color: "#ffffff"
    readonly property alias status: picture.status
    readonly property bool ready: picture.status === Image.Ready

    implicitWidth: picture.implicitWidth
    implicitHeight: picture.implicitHeight

    Image {
        id: picture
        anchors.fill: parent
        // Read at the size drawn: a provider paints its icon into it.
        sourceSize: Qt.size(Math.max(1, Math.ceil(colored.width)), Math.max(1, Math.ceil(colored.height)))
        fillMode: Image.PreserveAspectFit
        smooth: true
        // Only the tint is drawn.
        visible: false
    }
    ShaderEffect {
        anchors.fill: parent
        visible: colored.ready
        property variant source: picture
        property color tint: colored.color
        fragmentShader: "
            varying highp vec2 qt_TexCoord0;
            uniform sampler2D source;
            uniform lowp vec4 tint;
            uniform lowp float qt_Opacity;
            void main() {
                lowp float coverage = texture2D(source, qt_TexCoord0).a * tint.a * qt_Opacity;
                gl_FragColor = vec4(tint.rgb * coverage, coverage);
            }"
    }
}
