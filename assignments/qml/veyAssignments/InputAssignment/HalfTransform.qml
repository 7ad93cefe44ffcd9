import QtQuick 2.0

// Both halves of the travel map to 0.0 to 1.0 from the centre out.
QtObject {
    function transformValue(v) { return v > 0.5 ? 2 * (v - 0.5) : 2 * (0.5 - v) }
}
