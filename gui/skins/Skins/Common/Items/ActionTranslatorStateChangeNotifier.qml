import QtQml 2.12

// Tells once per press of an action (a trigger or a hold of a state property): a trigger's
// state is back off before anybody reads it, so the press shows in the count of its "on"
// states, never in its state.
QtObject {
    id: notifier

    // The property's translator (a two-state or action translator), or null.
    property var translator: null
    property int seenCount: -1

    signal triggered()

    function read() {
        return translator && translator.stateTrueCount !== undefined ? translator.stateTrueCount : -1
    }
    onTranslatorChanged: seenCount = read()

    property var watch: Connections {
        target: notifier.translator
        ignoreUnknownSignals: true
        function onValueChanged() {
            var count = notifier.read()
            if (count > notifier.seenCount && notifier.seenCount >= 0)
                notifier.triggered()
            notifier.seenCount = count
        }
    }
}
