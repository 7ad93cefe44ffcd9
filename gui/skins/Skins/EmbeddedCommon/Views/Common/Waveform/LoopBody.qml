import QtQuick 2.12
import Tessel 1.0

// The span of a loop under the waveform, scaled with it: one unit wide, the waveform stretches
// it over the loop's samples.
WaveFormSubItem {
    id: body

    property color color: "#4000a8b1"

    width: 1
    height: parent ? parent.height : 0
    layer: WaveFormSubItem.BottomScaled

    fragmentShader: "
        uniform lowp vec4 color;
        uniform lowp float qt_Opacity;
        void main() {
            gl_FragColor = color * qt_Opacity;
        }"
}
