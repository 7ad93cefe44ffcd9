import QtQml 2.12

// The bar's measures, shared by its rows, controls and indicators so that they line up.
QtObject {
    readonly property int barHeight: 72
    readonly property int buttonHeight: 56
    readonly property int spacing: 8
    readonly property int margin: 8
    readonly property int indicatorHeight: 40
    readonly property int indicatorWidth: 56
    readonly property int fontSize: 18
    readonly property int indicatorFontSize: 14
}
