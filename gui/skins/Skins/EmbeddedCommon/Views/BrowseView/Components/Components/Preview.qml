import QtQuick 2.12
import "../../../../Items/PreviewButton"

// A row's preview button. The list knows whether it can preview and which track plays.
PreviewButton {
    // The row's file ("absolutePath" role) and the file the preview plays now.
    property string path
    property string previewedPath

    signal previewRequested(string path)

    playing: path.length > 0 && path === previewedPath
    onToggled: previewRequested(playing ? "" : path)
}
