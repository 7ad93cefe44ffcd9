import QtQuick 2.12
import "../../Common/StateNodes/Basic" as Basic

// The focus areas of the embedded browser: the lists beside the tracks and the tracks; the
// tracks have the focus when the browser first opens.
Basic.BasicFocusAreaStateProperty {
    areas: [FocusAreaCollectionNavigation, FocusAreaTracklist]
    initialArea: FocusAreaTracklist
}
