import QtQuick 2.12
import "../Controls" as Controls

// One group of the bar's items, centred on the bar's height.
Row {
    Controls.StatusBarComponentSizes { id: sizes }

    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    spacing: sizes.spacing
}
