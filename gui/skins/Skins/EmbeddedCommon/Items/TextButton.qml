import QtQuick 2.12

// A button that is only its text, for the lighter choices of a list or dialog.
Button {
    color: lit ? litColor : "transparent"
    border.color: "#555555"
    border.width: 1
}
