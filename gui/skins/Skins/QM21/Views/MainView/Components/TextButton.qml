import QtQuick 2.12
import "../../../../EmbeddedCommon/Items" as Items

// The deck panel's text buttons, the lighter choices beside the pads: a pad column wide and a
// caption line high.
Items.TextButton {
    width: 112
    height: 40
    fontSize: 16
}
