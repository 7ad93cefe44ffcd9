import QtQuick 2.12
import ".."
import "../../Common/StateNodes" as State

// A deck's tempo fader: the fader itself ("Speed"), the pitch offset it gives in percent
// ("SpeedState", so that a tempo set by sync shows too), the fader's range, and a reset that
// puts the fader back on its centre. A drag moves the tempo in steps of a fraction of a
// percent that need not meet 0 exactly, so only the reset gives the track's own tempo.
Column {
    id: speedInfo

    property int deck: 1
    // The fader's height; the read-outs take what they need above it.
    property real faderHeight: 320
    // What the read-outs and the reset take besides the fader.
    readonly property real chromeHeight: percentLabel.height + rangeLabel.height + reset.height + 3 * spacing
    readonly property string base: "/Engine/Deck" + deck + "/"
    readonly property bool hasTrack: loaded.on

    Identifiers { id: ids }
    State.QmlStateNode { id: loaded; path: speedInfo.base + "Track/SongLoaded" }
    State.QmlStateNode { id: speed; path: speedInfo.base + "Speed" }
    State.QmlStateNode { id: offset; path: speedInfo.base + "SpeedState" }
    State.QmlStateNode { id: range; path: speedInfo.base + "SpeedRange" }

    // "+6.00%", "-0.50%", "0.00%".
    function percentText(percent) {
        var rounded = Math.round(percent * 100) / 100
        if (rounded === 0)
            return "0.00%"
        return (rounded > 0 ? "+" : "") + rounded.toFixed(2) + "%"
    }

    spacing: 8

    Text {
        id: percentLabel
        objectName: "tempoValue" + speedInfo.deck
        anchors.horizontalCenter: parent.horizontalCenter
        color: speedInfo.hasTrack ? ids.text : ids.dimText
        font.pixelSize: 20
        font.bold: true
        text: speedInfo.percentText(offset.available ? offset.unnormalized : 0)
    }
    Text {
        id: rangeLabel
        anchors.horizontalCenter: parent.horizontalCenter
        color: ids.dimText
        font.pixelSize: 14
        text: range.text.length > 0 ? qsTr("TEMPO ±%1").arg(range.text) : qsTr("TEMPO")
    }
    Slider {
        objectName: "tempoSlider" + speedInfo.deck
        anchors.horizontalCenter: parent.horizontalCenter
        width: 72
        height: speedInfo.faderHeight
        enabled: speedInfo.hasTrack && speed.available && speed.editable
        value: speed.available ? speed.value : 0.5
        onMoved: speed.setValue(value)
    }
    Button {
        id: reset
        objectName: "tempoReset" + speedInfo.deck
        anchors.horizontalCenter: parent.horizontalCenter
        width: 72
        height: 40
        fontSize: 16
        text: "0%"
        enabled: speedInfo.hasTrack && speed.available && speed.editable
        // The fader's default is its centre, where the tempo offset is 0 exactly.
        onClicked: speed.translator.setValueToDefault()
    }
}
