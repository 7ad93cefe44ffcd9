import QtQuick 2.12

// The overlay's entries, one under the other; each entry spans it (width: parent.width).
Column {
    spacing: 0
}
