import QtQuick 2.12
import Tessel 1.0
import "Props.js" as Props

// What every module of a controller script shares: its channel, shift, the browser's focus,
// the profile's settings and the pad colours.
Item {
    objectName: "Global Assignment Config"
    property int midiChannel

    readonly property bool shift: device ? device.shift != 0 : false
    readonly property int holdTimeInterval: 500

    readonly property var pFocusArea: Tessel.getProperty("/Qml/ControlFocus/FocusArea")
    readonly property string currentFocusArea: Props.string(pFocusArea)
    readonly property bool focusAreaIsCollections: currentFocusArea === "Collections"
    readonly property bool focusAreaIsTrackList: currentFocusArea === "Tracklist"
    readonly property bool focusAreaIsPrepare: currentFocusArea === "Prepare"

    readonly property var pShowBrowseView: Tessel.getProperty("/GUI/ShowBrowseView")
    readonly property bool showBrowseView: Props.state(pShowBrowseView)
    readonly property var pHasOpenDialogs: Tessel.getProperty("/GUI/HasOpenDialogs")
    readonly property bool areDialogsOpen: Props.state(pHasOpenDialogs)
    readonly property var pShowLoadDialog: Tessel.getProperty("/Client/Preferences/Profile/ShowLoadDialog")
    readonly property bool showLoadProfileDialog: Props.state(pShowLoadDialog)

    readonly property var pSyncMode: Tessel.getProperty("/Client/Preferences/Profile/Application/SyncMode")
    readonly property string globalSyncMode: Props.string(pSyncMode)
    readonly property var pPitchBendAction:
        Tessel.getProperty("/Client/Preferences/Profile/Application/PitchBendAction")
    readonly property bool pitchBendActionIsNormal: Props.string(pPitchBendAction) === "Pitch Bend"

    readonly property string zoneOutPath: "/Client/Librarian/ZoneOut/"
    readonly property var pZoneOutActive: Tessel.getProperty(zoneOutPath + "Active")
    readonly property bool zoneOutActive: Props.state(pZoneOutActive)
    readonly property string zoneOutDeck: "4"

    readonly property var pPadLock: Tessel.getProperty("/Client/Preferences/Profile/Application/PadLock")
    readonly property bool padsEnabled: !Props.state(pPadLock)
    readonly property color padsModeSelectedColor: "#4B88E1"
    readonly property color padsModeSelectedAltColor: "#47C957"
    readonly property color padTripletColor: "#A848F0"
    readonly property color padSlicerContinuousColor: "#4B88E1"
    readonly property color padOnColor: "lime"
    readonly property color padOffColor: "#6F6F6F"
    readonly property color padDisabledColor: "black"

    readonly property var pRecordAndPlay: Tessel.getProperty("/Client/Preferences/RecordAndPlayEnabled")
    readonly property bool recordAndPlayEnabled: Props.state(pRecordAndPlay)
}
