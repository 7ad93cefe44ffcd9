import QtQuick 2.12
import "../../EmbeddedCommon/StateNodes" as Embedded

// The player's browser areas: the lists beside the tracks and the tracks.
Embedded.EmbeddedCommonFocusAreaStateProperty {
    objectName: "focusArea"
}
