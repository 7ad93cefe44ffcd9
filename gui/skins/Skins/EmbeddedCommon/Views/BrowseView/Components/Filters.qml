import QtQuick 2.12
import "../../.."
import "../../../Items" as Items

// The filter boxes above the track list: Genre, Artist, Album, BPM and Key. A box opens the
// list of the values its column has in the tracks shown; a tap on one narrows the tracks to
// it, "All" takes the narrowing back.
Item {
    id: filters

    // The library's filter box controller, or null.
    property var controller: null
    readonly property var boxes: controller ? controller.filterBoxModels : []
    readonly property var selections: controller ? controller.filterBoxSelectionModels : []
    // The box whose values are open; -1 for none.
    property int openBox: -1

    Identifiers { id: ids }

    objectName: "filterBoxes"
    height: 56

    // The text a box's button shows: its column, and its pick when it holds one.
    function pickOf(box) {
        var model = filters.boxes[box]
        var selection = filters.selections[box]
        if (!model || !selection || !selection.hasSelection)
            return ""
        var rows = selection.selectedIndexes
        if (rows.length !== 1 || rows[0].row === model.allItemIndex)
            return rows.length > 1 ? qsTr("%1 chosen").arg(rows.length) : ""
        return String(model.data(rows[0], Qt.DisplayRole))
    }

    Row {
        anchors.fill: parent
        spacing: 8

        Repeater {
            id: buttons
            model: filters.boxes.length
            delegate: Items.Button {
                id: boxButton

                readonly property var box: filters.boxes[index]
                readonly property var selection: filters.selections[index]
                // Bound to the selection's own signal: a pick elsewhere or a refresh redraws it.
                property string pick: ""
                readonly property string column: box ? String(box.headerData(0, Qt.Horizontal, Qt.DisplayRole)) : ""

                function update() { pick = filters.pickOf(index) }

                objectName: "filterBox" + column
                width: (filters.width - 4 * 8) / 5
                height: filters.height
                fontSize: 18
                lit: filters.openBox === index || pick !== ""
                text: pick !== "" ? column + ": " + pick : column
                onClicked: filters.openBox = filters.openBox === index ? -1 : index
                Component.onCompleted: update()

                Connections {
                    target: boxButton.selection
                    ignoreUnknownSignals: true
                    function onSelectionChanged() { boxButton.update() }
                }
                Connections {
                    target: boxButton.box
                    ignoreUnknownSignals: true
                    function onDataChanged() { boxButton.update() }
                    function onRowsRemoved() { boxButton.update() }
                }
            }
        }
    }

    // The values of the open box, over the track list.
    Rectangle {
        id: values

        readonly property var box: filters.openBox >= 0 ? filters.boxes[filters.openBox] : null
        readonly property var selection: filters.openBox >= 0 ? filters.selections[filters.openBox] : null

        objectName: "filterBoxValues"
        visible: box !== null && box !== undefined
        z: 10
        x: filters.openBox >= 0 ? Math.min(filters.openBox * (filters.width + 8) / 5, filters.width - width) : 0
        y: filters.height + 4
        width: Math.max(filters.width / 5, 280)
        height: Math.min(allValues.height + valueList.contentHeight, 6 * 52)
        color: ids.panel
        border.color: ids.dimText

        // A player's boxes have no "All" row of their own: this one takes the pick back. It
        // stays above the values, so a long list scrolled to its pick still offers it.
        Rectangle {
            id: allValues
            readonly property string text: qsTr("All")

            objectName: "filterValueAll"
            visible: values.box && values.box.allItemIndex < 0
            width: parent.width
            height: visible ? 52 : 0
            color: "transparent"
            Text {
                anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                color: ids.text
                font.pixelSize: 20
                text: parent.text
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (values.selection)
                        values.selection.clearSelection()
                    filters.openBox = -1
                }
            }
        }

        ListView {
            id: valueList
            anchors { left: parent.left; right: parent.right; top: allValues.bottom; bottom: parent.bottom }
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: values.visible ? values.box : null

            delegate: Rectangle {
                id: value

                readonly property string text: model.display !== undefined && model.display !== null ? String(model.display) : ""
                property bool chosen: false

                function update() {
                    chosen = values.selection ? values.selection.isSelected(values.box.index(index, 0)) : false
                }

                objectName: "filterValue" + index
                width: valueList.width
                height: 52
                color: chosen ? ids.selection : "transparent"
                Component.onCompleted: update()

                Connections {
                    target: values.selection
                    ignoreUnknownSignals: true
                    function onSelectionChanged() { value.update() }
                }
                Text {
                    anchors { left: parent.left; leftMargin: 16; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                    elide: Text.ElideRight
                    color: ids.text
                    font.pixelSize: 20
                    text: value.text
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        if (filters.controller)
                            filters.controller.selectFilter(values.box.filteringCriteria, index)
                        filters.openBox = -1
                    }
                }
            }
        }
    }
}
