import QtQuick 2.0

QtObject {
    property bool invert: false
    function transformValue(v) { return invert ? 1.0 - v : v }
}
