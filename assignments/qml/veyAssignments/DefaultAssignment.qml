import veyAssignments 1.0
import InputAssignment 0.1
import OutputAssignment 0.1
import QtQuick 2.0

MidiAssignment {
    objectName: "Default Assignment"
}
