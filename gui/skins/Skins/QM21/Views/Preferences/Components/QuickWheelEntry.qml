import QtQuick 2.12
import "../../../../EmbeddedCommon/Items/PreferenceOverlay"

// The jog wheels in the quick preferences: how a touch on the platter acts, normal or at
// once (instant).
PreferenceOverlayStringListEntry {
    title: qsTr("Jog wheel")
    detail: qsTr("Platter touch")
    path: "/Client/Preferences/Profile/Application/PlatterMode"
}
