import QtQml 2.12

// The window's frame times while the player runs with "-renderInfo": the means of the latest
// frames, in milliseconds. Without the option nothing is measured and `active` is false.
QtObject {
    readonly property var info: typeof RenderInfo !== "undefined" ? RenderInfo : null
    readonly property bool active: info !== null
    readonly property real frameToFrameMs: active ? info.frameToFrameMs : 0
    readonly property real renderMs: active ? info.renderMs : 0
    readonly property real framesPerSecond: frameToFrameMs > 0 ? 1000 / frameToFrameMs : 0
}
