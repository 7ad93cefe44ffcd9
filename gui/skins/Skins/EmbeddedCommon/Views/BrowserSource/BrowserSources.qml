import QtQuick 2.12
import "../.."
import "../../../Common/Items" as Common

// The library's browser sources, in their own order, with the navigation's cursor on one. A
// tap (or the encoder's press) asks the controller for the source; the menu closes when the
// source has become current.
ListView {
    id: sourceList

    property var sources
    property var navigation
    readonly property var sourceModel: sources ? sources.model() : null

    signal sourceChosen(string identifier)

    Identifiers { id: ids }

    objectName: "browserSources"
    clip: true
    spacing: 2
    model: sourceModel
    currentIndex: navigation ? navigation.index : -1
    section.property: "type"
    section.delegate: Component {
        SectionDelegate {
            objectName: "sourceSection" + section
            width: sourceList.width
            kind: section
        }
    }

    delegate: Delegate {
        Common.ObjectId { base: "source"; index: model.index }
        width: sourceList.width
        name: model.name !== undefined ? model.name : ""
        // A drive's source is its folder: the platform's icon of it stands for the drive.
        iconSource: String(model.identifier).charAt(0) === "/" ? "image://icon/" + model.identifier + "/" : ""
        current: model.isCurrent === true
        highlighted: index === sourceList.currentIndex
        onChosen: {
            var identifier = model.identifier
            if (sourceList.sources && sourceList.sourceModel)
                sourceList.sources.select(sourceList.sourceModel.index(index, 0))
            sourceList.sourceChosen(identifier)
        }
    }

    Text {
        objectName: "noSources"
        anchors.centerIn: parent
        visible: sourceList.count === 0
        color: ids.dimText
        font.pixelSize: 22
        text: qsTr("No sources found")
    }
}
