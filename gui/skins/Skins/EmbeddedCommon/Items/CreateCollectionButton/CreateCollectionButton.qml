import QtQuick 2.12
import ".." as Items

// The button that makes a new list (crate or playlist) in the lists shown.
Items.Button {
    height: 52
    fontSize: 18
}
