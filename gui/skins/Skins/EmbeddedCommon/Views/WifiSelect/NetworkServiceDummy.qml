import QtQml 2.12

// Stands for the selected network while there is none (no adapter, an empty list, a row just
// gone), and for what a network's service leaves out: every field the information dialog
// reads, empty.
QtObject {
    readonly property string path: ""
    readonly property string name: ""
    readonly property string state: ""
    readonly property bool connected: false
    readonly property bool autoConnect: false
    readonly property int strength: -1
    readonly property var security: []
    readonly property var ipv4: ({})
    readonly property var nameservers: []
    readonly property var ethernet: ({})
}
