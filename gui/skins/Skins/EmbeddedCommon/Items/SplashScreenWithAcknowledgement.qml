import QtQuick 2.12
import ".."

// The boot lock: the player stays locked until the button is held long enough, and switches
// itself off when nobody does. The controller counts; this only shows and forwards the touch.
SplashScreen {
    id: lock

    // The boot lock controller (its view model holds the countdowns), or null.
    property var controller: null
    readonly property var viewModel: controller ? controller.viewModel : null
    readonly property real holdProgress: viewModel && viewModel.millisecondsNeededToHoldButtonToUnlock > 0
                                         ? 1 - viewModel.millisecondsLeftUntilUnlock / viewModel.millisecondsNeededToHoldButtonToUnlock
                                         : 0

    Identifiers { id: ids }

    objectName: "bootLock"

    // Once per controller: activating again would start its countdowns over.
    property bool completed: false
    function activate() {
        if (completed && controller)
            controller.activateTimers()
    }
    onControllerChanged: activate()
    Component.onCompleted: {
        completed = true
        activate()
    }

    function seconds(milliseconds) {
        return Math.max(0, Math.ceil(milliseconds / 1000))
    }

    Column {
        anchors.centerIn: parent
        spacing: 24

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            color: ids.text
            font.pixelSize: 30
            text: qsTr("Hold the button to start the player")
        }
        Text {
            objectName: "shutdownCountdown"
            anchors.horizontalCenter: parent.horizontalCenter
            color: ids.warning
            font.pixelSize: 24
            text: lock.viewModel ? qsTr("Switching off in %1 s").arg(lock.seconds(lock.viewModel.millisecondsLeftUntilShutdown)) : ""
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 24
            Rectangle {
                objectName: "unlockButton"
                width: 320
                height: 120
                radius: 8
                color: hold.pressed ? ids.play : ids.button
                Text {
                    objectName: "unlockCountdown"
                    anchors.centerIn: parent
                    color: hold.pressed ? ids.background : ids.text
                    font.pixelSize: 24
                    text: lock.viewModel ? qsTr("Unlock in %1 s").arg(lock.seconds(lock.viewModel.millisecondsLeftUntilUnlock)) : qsTr("Unlock")
                }
                MouseArea {
                    id: hold
                    anchors.fill: parent
                    onPressed: if (lock.controller) lock.controller.unlockPressed()
                    onReleased: if (lock.controller) lock.controller.unlockReleased()
                    onCanceled: if (lock.controller) lock.controller.unlockReleased()
                }
            }
            // How much of the hold is done.
            CircularProgress {
                objectName: "unlockProgress"
                anchors.verticalCenter: parent.verticalCenter
                width: 120
                height: 120
                color: ids.play
                progress: lock.holdProgress
            }
        }
    }
}
