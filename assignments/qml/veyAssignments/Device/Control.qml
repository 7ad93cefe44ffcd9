import QtQuick 2.0

// A plain description of one physical control of the controller.
Item {
    property string name: "unset"
    property string mainType
    property string subType
    property string messageType
    property int channel
    property int index
    property int lsbIndex
    property bool hasVelocity
    property bool hasAftertouch
    property bool hasDoublePrecision
    property int encoderType
}
