import QtQuick 2.12
import ".."
import "../../Common/StateNodes" as State

// The page cache that the track readers read through: its statistics, gathered while they
// are switched on and renewed by the client every few seconds.
Item {
    id: cache

    State.QmlStateNode { id: gathering; path: "/Client/EnablePageCacheStatistics" }
    State.QmlStateNode { id: statistics; path: "/Client/PageCacheStatistics" }

    Identifiers { id: ids }

    objectName: "pageCacheInfo"
    width: parent ? parent.width : 480
    height: 320

    Button {
        id: toggle
        objectName: "pageCacheStatistics"
        anchors { left: parent.left; top: parent.top }
        width: 280
        height: 56
        fontSize: 18
        enabled: gathering.available
        lit: gathering.on
        litColor: ids.selection
        text: gathering.on ? qsTr("STATISTICS ON") : qsTr("STATISTICS OFF")
        onClicked: gathering.toggle()
    }
    ScrollableText {
        objectName: "pageCacheStatisticsText"
        anchors { left: parent.left; right: parent.right; top: toggle.bottom; bottom: parent.bottom; topMargin: 16 }
        color: gathering.on && statistics.text.length > 0 ? ids.text : ids.dimText
        text: !gathering.available ? qsTr("This player has no page cache.")
              : !gathering.on ? qsTr("Switch the statistics on to see the page cache at work.")
              : statistics.text.length > 0 ? statistics.text
              : qsTr("Waiting for the first statistics\u2026")
    }
}
