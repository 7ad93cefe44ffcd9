import QtQuick 2.12

// Names the item it sits in for the probe and the tests: a base, followed by the index where
// one is given (a delegate's "fileEntry3"). It draws nothing and takes no room.
Item {
    id: objectId

    property string base: ""
    property int index: -1
    readonly property string name: index >= 0 ? base + index : base

    visible: false

    Binding {
        target: objectId.parent
        property: "objectName"
        value: objectId.name
    }
}
