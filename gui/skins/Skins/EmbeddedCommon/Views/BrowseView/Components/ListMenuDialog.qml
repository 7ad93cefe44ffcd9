import QtQuick 2.12
import "../../.."
import "../../../Items" as Items

// What a list held down offers: RENAME (the browser asks the new name), DELETE (asked once
// more: the lists in it go too, the tracks stay in the library), MOVE UP and MOVE DOWN past its
// neighbour at its level (the lists in it going along) and the export of its tracks,
// in the list's order, to a file on one of the player's drives, named after the list, and
// PACK TO another drive: the tracks with their files, cues and loops, and the list rebuilt
// there (the jobs panel shows the progress). Its owner gives the panel, its title and its close
// button.
Item {
    id: dialog

    // The list's lists controller, its path in the controller's tree and its name as shown.
    property var controller: null
    property string listPath: ""
    property string name: ""
    // The drives an export can go to (the devices controller's model of the player's own).
    property var drives: null
    // Each opening starts with the choices, not with the question of the last one.
    property bool open: false
    property bool confirming: false
    property string format: "m3u8"

    signal closeRequested()
    signal renameRequested()

    Identifiers { id: ids }

    // A name holding a folder separator or a character some drives refuse still makes a file.
    function fileName(root) {
        var safe = dialog.name.replace(/[\/\\:*?"<>|]/g, "_").trim()
        if (safe.length === 0)
            safe = qsTr("List")
        return root + (root.charAt(root.length - 1) === "/" ? "" : "/") + safe + "." + dialog.format
    }
    function neighbour(offset) {
        return dialog.controller && dialog.listPath.length > 0 ? dialog.controller.siblingListPath(dialog.listPath, offset) : ""
    }
    // Up: before the list above it; down: after the list below it.
    function move(offset) {
        var other = neighbour(offset)
        if (other.length > 0)
            dialog.controller.moveList(dialog.listPath, other, offset < 0 ? 0 : 2)
        dialog.closeRequested()
    }
    function packTo(root) {
        if (dialog.controller)
            dialog.controller.packListToDrive(dialog.listPath, root)
        dialog.closeRequested()
    }
    // The drive the list is on, as its path begins; the merged view's lists are on none.
    function isListDrive(root) {
        var first = dialog.listPath.split("\uffff")[0]
        return first === root || first === root + "/"
    }
    function exportTo(root) {
        if (dialog.controller)
            dialog.controller.exportList(fileName(root), dialog.controller.indexOfListPath(dialog.listPath))
        dialog.closeRequested()
    }

    objectName: "listMenuDialog"
    implicitHeight: confirming ? question.height : choices.height
    onOpenChanged: confirming = false

    Column {
        id: choices
        visible: !dialog.confirming
        anchors { left: parent.left; right: parent.right; top: parent.top }
        spacing: 12

        Row {
            spacing: 12
            Items.Button {
                objectName: "listMenuRename"
                width: 250
                height: 60
                fontSize: 20
                text: qsTr("RENAME")
                onClicked: dialog.renameRequested()
            }
            Items.Button {
                objectName: "listMenuRemove"
                width: 250
                height: 60
                fontSize: 20
                text: qsTr("DELETE")
                onClicked: dialog.confirming = true
            }
        }
        Row {
            spacing: 12
            Items.Button {
                objectName: "listMenuMoveUp"
                width: 250
                height: 60
                fontSize: 20
                enabled: dialog.open && dialog.neighbour(-1).length > 0
                text: qsTr("MOVE UP")
                onClicked: if (enabled) dialog.move(-1)
            }
            Items.Button {
                objectName: "listMenuMoveDown"
                width: 250
                height: 60
                fontSize: 20
                enabled: dialog.open && dialog.neighbour(1).length > 0
                text: qsTr("MOVE DOWN")
                onClicked: if (enabled) dialog.move(1)
            }
        }
        Text {
            color: ids.dimText
            font.pixelSize: 18
            text: qsTr("EXPORT TO")
        }
        Row {
            spacing: 12
            Repeater {
                model: ["m3u8", "csv", "json"]
                delegate: Items.Button {
                    objectName: "listMenuFormat_" + modelData
                    width: 120
                    height: 48
                    fontSize: 18
                    lit: dialog.format === modelData
                    litColor: ids.selection
                    text: modelData.toUpperCase()
                    onClicked: dialog.format = modelData
                }
            }
        }
        Flow {
            width: parent.width
            spacing: 12
            Repeater {
                model: dialog.drives
                delegate: Items.Button {
                    readonly property string root: model.path !== undefined && model.path !== null ? String(model.path) : ""

                    objectName: "listMenuExport" + index
                    visible: root.charAt(0) === "/" && model.readOnly !== true
                    width: visible ? 250 : 0
                    height: visible ? 60 : 0
                    fontSize: 20
                    text: model.shortName !== undefined ? String(model.shortName) : root
                    onClicked: dialog.exportTo(root)
                }
            }
        }
        Text {
            color: ids.dimText
            font.pixelSize: 18
            text: qsTr("PACK TO")
        }
        Flow {
            width: parent.width
            spacing: 12
            Repeater {
                model: dialog.drives
                delegate: Items.Button {
                    readonly property string root: model.path !== undefined && model.path !== null ? String(model.path) : ""

                    objectName: "listMenuPack" + index
                    visible: root.charAt(0) === "/" && model.readOnly !== true && !dialog.isListDrive(root)
                    width: visible ? 250 : 0
                    height: visible ? 60 : 0
                    fontSize: 20
                    text: model.shortName !== undefined ? String(model.shortName) : root
                    onClicked: dialog.packTo(root)
                }
            }
        }
    }
    Column {
        id: question
        visible: dialog.confirming
        anchors { left: parent.left; right: parent.right; top: parent.top }
        spacing: 16

        Text {
            objectName: "listMenuQuestion"
            width: parent.width
            wrapMode: Text.Wrap
            color: ids.text
            font.pixelSize: 22
            text: qsTr("Delete \"%1\" and the lists in it? The tracks stay in the library.").arg(dialog.name)
        }
        Row {
            spacing: 12
            Items.Button {
                objectName: "listMenuCancelRemove"
                width: 250
                height: 60
                fontSize: 20
                text: qsTr("CANCEL")
                onClicked: dialog.confirming = false
            }
            Items.Button {
                objectName: "listMenuConfirmRemove"
                width: 250
                height: 60
                fontSize: 20
                lit: true
                litColor: ids.warning
                litTextColor: ids.text
                text: qsTr("DELETE")
                onClicked: {
                    if (dialog.controller)
                        dialog.controller.removeList(dialog.controller.indexOfListPath(dialog.listPath))
                    dialog.closeRequested()
                }
            }
        }
    }
}
