import QtQuick 2.12

// Arrows that tell which way to move a controller's fader until it picks up the value on the
// screen. This player has no controller faders to take over, so the indicators stay empty.
Item {
    property int deck: 1
}
