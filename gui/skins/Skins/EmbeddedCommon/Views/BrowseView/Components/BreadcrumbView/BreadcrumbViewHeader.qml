import QtQuick 2.12
import "../../../.."
import "../../../../Items" as Items

// The top of the file browser: one folder up, and the way the browser came as crumbs: the
// top list, the entry it was opened from and each folder below it. A tap on a crumb goes back
// to that folder; the last one is where the browser is.
Item {
    id: header

    // The folder shown, and the top entry it lies in; both empty at the top.
    property string folder
    property string topFolder
    property string topName

    // The crumbs below the top list: the entry's own name, then each folder under it.
    readonly property var crumbs: {
        var list = []
        if (folder.length === 0)
            return list
        list.push({ "name": topName.length > 0 ? topName : topFolder, "path": topFolder })
        var below = folder.indexOf(topFolder) === 0 ? folder.substring(topFolder.length) : ""
        var path = topFolder
        var parts = below.split("/")
        for (var i = 0; i < parts.length; ++i) {
            if (parts[i].length === 0)
                continue
            path += "/" + parts[i]
            list.push({ "name": parts[i], "path": path })
        }
        return list
    }

    signal upRequested()
    signal topRequested()
    signal crumbRequested(string path)

    Identifiers { id: ids }

    height: 72

    Items.Button {
        id: up
        objectName: "folderUpButton"
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        width: 96
        enabled: header.folder.length > 0
        text: "\u2191"
        fontSize: 28
        onClicked: header.upRequested()
    }
    Flickable {
        id: trail
        objectName: "breadcrumbTrail"
        anchors { left: up.right; leftMargin: 12; right: parent.right; top: parent.top; bottom: parent.bottom }
        clip: true
        contentWidth: crumbRow.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        // The newest crumb stays in sight.
        onContentWidthChanged: contentX = Math.max(0, contentWidth - width)
        onWidthChanged: contentX = Math.max(0, contentWidth - width)

        Row {
            id: crumbRow
            height: trail.height
            spacing: 4

            Rectangle {
                objectName: "crumbTop"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(topText.implicitWidth + 24, 56)
                height: 52
                radius: 4
                color: topArea.pressed ? ids.button : (header.folder.length === 0 ? "transparent" : ids.panel)
                Text {
                    id: topText
                    anchors.centerIn: parent
                    color: header.folder.length === 0 ? ids.text : ids.dimText
                    font.pixelSize: 22
                    text: header.folder.length === 0 ? qsTr("Favorites, drives and players") : "\u2302"
                }
                MouseArea {
                    id: topArea
                    anchors.fill: parent
                    enabled: header.folder.length > 0
                    onClicked: header.topRequested()
                }
            }
            Repeater {
                model: header.crumbs
                delegate: Row {
                    readonly property bool last: index === header.crumbs.length - 1
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        color: ids.dimText
                        font.pixelSize: 22
                        text: "\u203A"
                    }
                    Rectangle {
                        objectName: "crumb" + index
                        readonly property string name: modelData.name
                        readonly property string path: modelData.path
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(crumbText.implicitWidth, 320) + 24
                        height: 52
                        radius: 4
                        color: crumbArea.pressed ? ids.button : (parent.last ? "transparent" : ids.panel)
                        Text {
                            id: crumbText
                            anchors { left: parent.left; right: parent.right; margins: 12; verticalCenter: parent.verticalCenter }
                            elide: Text.ElideMiddle
                            color: ids.text
                            font.pixelSize: 22
                            font.bold: parent.parent.last
                            text: modelData.name
                        }
                        MouseArea {
                            id: crumbArea
                            anchors.fill: parent
                            enabled: !parent.parent.last
                            onClicked: header.crumbRequested(modelData.path)
                        }
                    }
                }
            }
        }
    }
}
