import QtQuick 2.12
import "../../Common/StateNodes" as State
import "../../Common/StateNodes/Basic" as Basic

// The control focus of the embedded screens: the browse encoder and the arrow keys move in the
// focused area, Back goes a level up, Forward to the next area, and the dialog on top can be
// closed from a controller. The keys come from the item that has the keyboard focus.
Basic.BasicControlFocusNode {
    id: node

    signal folderUpRequested()
    signal closeDialogRequested()

    function folderUp() {
        folderUpRequested()
    }
    function closeCurrentDialog() {
        closeDialogRequested()
    }
    // The keys a controller's browse section stands for on a desktop keyboard.
    function handleKey(event) {
        switch (event.key) {
        case Qt.Key_Up:
            moveIndex(-1, (event.modifiers & Qt.ShiftModifier) !== 0)
            break
        case Qt.Key_Down:
            moveIndex(1, (event.modifiers & Qt.ShiftModifier) !== 0)
            break
        case Qt.Key_Left:
            moveFocusArea(-1, false)
            break
        case Qt.Key_Right:
            moveFocusArea(1, false)
            break
        case Qt.Key_Return:
        case Qt.Key_Enter:
            act((event.modifiers & Qt.ShiftModifier) !== 0)
            break
        case Qt.Key_Backspace:
            folderUp()
            break
        case Qt.Key_Escape:
            closeCurrentDialog()
            break
        default:
            return false
        }
        event.accepted = true
        return true
    }

    State.FolderUpStateProperty {
        onFolderUpRequested: node.folderUp()
    }
    State.MoveToNextFocusAreaStateProperty {
        onMoveRequested: node.moveFocusArea(1, true)
    }
    EmbeddedCommonCloseCurrentDialogStateProperty {
        onCloseRequested: node.closeCurrentDialog()
    }
}
