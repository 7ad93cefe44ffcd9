import QtQuick 2.12

// What a system test reads of the screen in one place, through the probe: the focused area of
// the control focus and the views that are open, by the names of their state properties.
// Nothing is shown.
Item {
    id: info

    // The skin's control focus node, or null.
    property var controlFocus: null
    // The state property names of the open views, in the order the skin lists them.
    property var openViews: []
    readonly property string focusArea: controlFocus ? controlFocus.currentArea : ""
    readonly property string openViewsText: openViews.join(",")
    readonly property bool anyViewOpen: openViews.length > 0

    objectName: "systemTestInfo"
    visible: false
}
