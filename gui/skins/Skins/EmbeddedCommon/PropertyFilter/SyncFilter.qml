import QtQuick 2.12
import StateMap 1.0
import "../../Common/StateNodes" as State

// A deck's sync request while the deck has no tempo to give or take: no track loaded (and none
// loading), or its track still being analysed. The engine ignores such a request without a
// word; refused here, the skin says why. A deck that already follows the leader takes the
// request as before, and so does a deck whose analysis state the engine does not publish.
QmlPropertyFilter {
    id: filter

    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/"
    // "AnalysisState": "No Track" (0), "Analyzing" (1), then the states of a track that has one.
    // Only where every sign agrees: a track loaded or analysed on any count keeps its request.
    readonly property bool noTrack: analysis.available && analysis.index === 0 && !loading.on && !loaded.on
                                    && !analysed.on
    readonly property bool analysing: analysis.available && analysis.index === 1 && !analysed.on
    readonly property bool synced: syncMode.index > 0

    signal refused(int deck, bool noTrack)

    objectName: "syncFilter" + deck
    filterProperty: Tessel.getProperty(base + "Sync")
    active: !synced && (noTrack || analysing)
    // A press is the trigger's "set state" command (1023) turning it on; its release and what
    // the engine writes to the trigger itself (it makes the button editable at a load) are no
    // requests.
    heldCommand: 1023
    onUserInputRequired: refused(deck, noTrack)

    State.QmlStateNode { id: analysis; path: filter.base + "Track/AnalysisState" }
    State.QmlStateNode { id: loading; path: filter.base + "Track/SongLoading" }
    State.QmlStateNode { id: loaded; path: filter.base + "Track/SongLoaded" }
    State.QmlStateNode { id: analysed; path: filter.base + "Track/SongAnalyzed" }
    State.QmlStateNode { id: syncMode; path: filter.base + "SyncMode" }
}
