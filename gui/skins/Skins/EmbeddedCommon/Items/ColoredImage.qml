import QtQuick 2.12

// A picture drawn in one colour: its shape (the coverage of its pixels) filled with `color`,
// so that an icon from the platform reads like the skin's own text. The icon provider paints
// the colour in ("image://icon/tint/<colour>/<path>"): no effect of the scene graph is needed,
// so it draws the same under every renderer. Nothing is drawn until the picture has been
// read; `status` tells the owner, which may draw something else meanwhile.
Item {
    id: colored

    // An "image://icon/<path>" picture.
    property url source
    property color color: "#ffffff"
    readonly property alias status: picture.status
    readonly property bool ready: picture.status === Image.Ready

    function tinted(url, tint) {
        var text = String(url)
        var prefix = "image://icon/"
        if (text.indexOf(prefix) !== 0)
            return text
        // "#aarrggbb" of the colour, without its "#" (a fragment in a URL).
        var argb = Qt.rgba(tint.r, tint.g, tint.b, tint.a).toString()
        if (argb.length === 7)
            argb = "#ff" + argb.substring(1)
        return prefix + "tint/" + argb.substring(1) + "/" + text.substring(prefix.length)
    }

    implicitWidth: picture.implicitWidth
    implicitHeight: picture.implicitHeight

    Image {
        id: picture
        anchors.fill: parent
        // Read at the size drawn: the provider paints its icon into it.
        sourceSize: Qt.size(Math.max(1, Math.ceil(colored.width)), Math.max(1, Math.ceil(colored.height)))
        fillMode: Image.PreserveAspectFit
        smooth: true
        source: String(colored.source).length > 0 ? colored.tinted(colored.source, colored.color) : ""
    }
}
