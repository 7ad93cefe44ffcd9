import QtQuick 2.12
import Tessel 1.0

// One edge of a loop: a line over the whole height at its sample, with a flag at the top that
// points into the loop.
WaveFormSubItem {
    id: border

    property color color: "#00a8b1"
    // The line's share of the width, and the flag's share of the height.
    property real lineWidth: 2 / Math.max(1, width)
    property real flagHeight: 14 / Math.max(1, height)
    // 1 when the loop lies to the left of the line (its out point).
    property real pointsLeft: 0

    width: 10
    height: parent ? parent.height : 0
    layer: WaveFormSubItem.TopUnscaled

    fragmentShader: "
        varying highp vec2 qt_TexCoord0;
        uniform lowp vec4 color;
        uniform highp float lineWidth;
        uniform highp float flagHeight;
        uniform highp float pointsLeft;
        uniform lowp float qt_Opacity;
        void main() {
            highp float x = mix(qt_TexCoord0.x, 1.0 - qt_TexCoord0.x, pointsLeft);
            bool line = x < lineWidth;
            bool flag = qt_TexCoord0.y < flagHeight;
            gl_FragColor = (line || flag) ? color * qt_Opacity : vec4(0.0);
        }"
}
