import QtQuick 2.12
import "Base" as Base

// A dialog over the dimmed screen: a panel with its title line and close button over the
// owner's content. The close button, and a tap beside the panel while `closesOnOutsideTap`,
// ask the owner to close it; the owner decides.
Base.OverlayBase {
    id: overlay

    property alias title: panel.title
    property alias closable: panel.closable
    property alias closeButtonName: panel.closeButtonName
    property alias panelWidth: panel.width
    property alias panelHeight: panel.height
    // What the panel takes beside its content: an owner sizes the panel to its content with them.
    readonly property alias headerHeight: panel.headerHeight
    readonly property alias padding: panel.padding
    property bool closesOnOutsideTap: true
    default property alias content: panel.content

    signal closeRequested()

    onOutsideTapped: if (closesOnOutsideTap) closeRequested()

    Base.DialogBase {
        id: panel
        anchors.centerIn: parent
        closable: true
        onCloseRequested: overlay.closeRequested()
    }
}
