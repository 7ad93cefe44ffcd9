import QtQml 2.12

// Where "up" leads in the file browser: the parent folder, or the top list once the folder is
// the entry the browser was opened from (a drive's folder does not lead to the drive's parent).
// A crumb leads to its own folder, never above the entry.
QtObject {
    id: handler

    property string folder
    property string topFolder

    readonly property bool canGoUp: folder.length > 0

    // The folder to show; "" for the top list.
    signal folderRequested(string path)
    signal topRequested()

    function up() {
        if (!canGoUp)
            return
        if (folder === topFolder || folder.indexOf(topFolder) !== 0) {
            topRequested()
            return
        }
        var parent = folder.substring(0, folder.lastIndexOf("/"))
        if (parent.length < topFolder.length)
            topRequested()
        else
            folderRequested(parent)
    }
    function goTo(path) {
        if (path.length === 0 || path.indexOf(topFolder) !== 0)
            topRequested()
        else if (path !== folder)
            folderRequested(path)
    }
}
