import QtQuick 2.12
import Tessel 1.0
import "Props.js" as Props

// One deck section of the surface: which engine deck its GUI deck shows, and that deck's
// state the modules read. Every path follows activeDeckIndex, so the modules follow deck
// and layer switches without code of their own.
Item {
    objectName: "Deck Assignment Config " + name
    property string name
    property int midiChannel

    readonly property string guiDeckPath: "/GUI/Decks/Deck" + name + "/"
    readonly property var pGuiDeck: Tessel.getProperty(guiDeckPath + "Decks")
    readonly property var pActiveDeck: Tessel.getProperty(guiDeckPath + "ActiveDeck")
    readonly property var pPassiveDeck: Tessel.getProperty(guiDeckPath + "PassiveDeck")
    readonly property string activeDeckIndex: Props.string(pActiveDeck)
    readonly property string passiveDeckIndex: Props.string(pPassiveDeck)
    readonly property var pLayer: Tessel.getProperty(guiDeckPath + "Layer")
    readonly property int activeLayerIndex: Props.index(pLayer)

    readonly property var pGridEdit: Tessel.getProperty("/GUI/TrackDeckEditBPM" + activeDeckIndex)
    readonly property var pShowCueEdit: Tessel.getProperty("/GUI/ShowCueEdit" + activeDeckIndex)
    readonly property var pLoopInEdit: Tessel.getProperty("/GUI/TrackDeckEditLoopIn" + activeDeckIndex)
    readonly property var pLoopOutEdit: Tessel.getProperty("/GUI/TrackDeckEditLoopOut" + activeDeckIndex)
    readonly property bool gridEdit: Props.state(pGridEdit)
    readonly property bool showCueEdit: Props.state(pShowCueEdit)
    readonly property bool loopInEdit: Props.state(pLoopInEdit)
    readonly property bool loopOutEdit: Props.state(pLoopOutEdit)

    readonly property string activeDeckPath: "/Engine/Deck" + activeDeckIndex + "/"
    readonly property string passiveDeckPath: "/Engine/Deck" + passiveDeckIndex + "/"
    readonly property var pSyncMode: Tessel.getProperty(activeDeckPath + "SyncMode")
    readonly property string syncMode: Props.string(pSyncMode)
    readonly property var pDownloading: Tessel.getProperty(activeDeckPath + "Downloading")
    readonly property var pPreparingDownload: Tessel.getProperty(activeDeckPath + "PreparingDownload")
    readonly property bool downloading: Props.state(pDownloading) || Props.state(pPreparingDownload)
    readonly property var pPlayAfterDownload: Tessel.getProperty(activeDeckPath + "PlayAfterDownload")
    readonly property bool playAfterDownload: Props.state(pPlayAfterDownload)
    readonly property var pTempoSyncedFlashState: Tessel.getProperty(activeDeckPath + "TempoSyncedFlashState")
    readonly property bool tempoSyncedFlashState: Props.state(pTempoSyncedFlashState)
    readonly property var pInstantDouble: Tessel.getProperty(activeDeckPath + "InstantDouble/Sync")
    readonly property var pPadsView: Tessel.getProperty(activeDeckPath + "Pads/View")
    readonly property string padsMode: Props.string(pPadsView)
    readonly property bool padsModeIsAutoLoop: padsMode === "AUTO"
    readonly property bool padsModeIsLoop: padsMode === "LOOPS"
    readonly property bool padsModeIsLoopRoll: padsMode === "ROLL"
    readonly property bool padsModeIsSlicerContinuous: padsMode === "SLICER"
    readonly property bool padsModeIsSlicer: padsMode === "SLICER" || padsMode === "FIXED"
    readonly property bool padsEnabled: inDJMode && globalConfig.padsEnabled

    readonly property string activeDeckTrackPath: activeDeckPath + "Track/"
    readonly property string passiveDeckTrackPath: passiveDeckPath + "Track/"
    readonly property var pSongLoading: Tessel.getProperty(activeDeckTrackPath + "SongLoading")
    readonly property var pSongLoaded: Tessel.getProperty(activeDeckTrackPath + "SongLoaded")
    readonly property bool songLoading: Props.state(pSongLoading)
    readonly property bool songLoaded: Props.state(pSongLoaded)
    readonly property var pCueLEDState: Tessel.getProperty(activeDeckTrackPath + "CueLEDState")
    readonly property bool cueLEDState: Props.state(pCueLEDState)
    readonly property bool cueLEDFlashing: Props.flashing(pCueLEDState)
    readonly property var pLoopEnabled: Tessel.getProperty(activeDeckTrackPath + "LoopEnableState")
    readonly property bool loopEnabled: Props.state(pLoopEnabled)
    readonly property bool loopEditable: Props.editable(pLoopEnabled)
    readonly property var pDirection: Tessel.getProperty(activeDeckTrackPath + "Direction")
    readonly property bool reverseEnabled: Props.state(pDirection)
    readonly property bool reverseEditable: Props.editable(pDirection)

    readonly property bool inZoneOutMode: globalConfig.zoneOutActive && activeDeckIndex === globalConfig.zoneOutDeck
    readonly property var pLineIn: Tessel.getProperty("/Engine/Mixer/Channel" + activeDeckIndex + "/Line")
    readonly property bool inLineInMode: Props.state(pLineIn)
    readonly property bool inDJMode: !inZoneOutMode && !inLineInMode
    readonly property var pDeckColor:
        Tessel.getProperty("/Client/Preferences/Profile/Application/PlayerColor" + activeDeckIndex)
    readonly property color activeDeckColor: Props.color(pDeckColor, "black")
    readonly property var pZoneOutPlayState: Tessel.getProperty(globalConfig.zoneOutPath + "PlayState")
    readonly property bool zoneOutPlaying: inZoneOutMode && Props.state(pZoneOutPlayState)
}
