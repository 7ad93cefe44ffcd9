import QtQuick 2.12
import Tessel 1.0
import "../../.."

// The main cue on the scrolling waveform: a line over the whole height with a head at the top,
// centred on its sample. It is drawn by the waveform it belongs to, so it must be its child.
WaveFormSubItem {
    id: marker

    property color color: ids.cue
    // The head's share of the marker's height and the line's share of its width.
    property real headHeight: 12 / Math.max(1, height)
    property real lineWidth: 2 / Math.max(1, width)
    // 1 puts the head at the bottom.
    property real flip: 0

    Identifiers { id: ids }

    width: 14
    height: parent ? parent.height : 0
    layer: WaveFormSubItem.TopUnscaled
    itemAchor: WaveFormSubItem.Center

    fragmentShader: "
        varying highp vec2 qt_TexCoord0;
        uniform lowp vec4 color;
        uniform highp float headHeight;
        uniform highp float lineWidth;
        uniform highp float flip;
        uniform lowp float qt_Opacity;
        void main() {
            highp float dx = abs(qt_TexCoord0.x - 0.5);
            highp float y = mix(qt_TexCoord0.y, 1.0 - qt_TexCoord0.y, flip);
            bool head = y < headHeight && dx < 0.5 * (1.0 - y / headHeight);
            bool line = dx < 0.5 * lineWidth;
            gl_FragColor = (head || line) ? color * qt_Opacity : vec4(0.0);
        }"
}
