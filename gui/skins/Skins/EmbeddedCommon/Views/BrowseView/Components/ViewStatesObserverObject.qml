import QtQml 2.12
import "../../../../Common/StateNodes" as State

// The browser's view state as the GUI holds it: "/GUI/ShowBrowseView" for the view itself, and
// "/GUI/CloseDialogs", the pulse that closes every dialog (a controller's button, the remote
// control). The browser closes what it opened over itself on either.
QtObject {
    id: observer

    readonly property bool shown: showBrowseView.on

    signal closed()

    property QtObject showBrowseView: State.QmlStateNode {
        path: "/GUI/ShowBrowseView"
        onOnChanged: if (!on) observer.closed()
    }
    property QtObject closeDialogs: State.QmlStateNode { path: "/GUI/CloseDialogs" }
    property QtObject pulses: Connections {
        target: observer.closeDialogs.translator
        ignoreUnknownSignals: true
        // The GUI switches the pulse back off at once: either edge closes.
        function onToggled() {
            observer.closed()
        }
    }
}
