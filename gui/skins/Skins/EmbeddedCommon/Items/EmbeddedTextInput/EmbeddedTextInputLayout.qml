import QtQml 2.12

// The keys of the touch keyboard, row by row, for each of its pages. Shift, backspace and the
// bottom row (page switch, space, enter, hide) come with the keyboard itself.
QtObject {
    readonly property var letters: [
        ["1", "2", "3", "4", "5", "6", "7", "8", "9", "0"],
        ["q", "w", "e", "r", "t", "y", "u", "i", "o", "p"],
        ["a", "s", "d", "f", "g", "h", "j", "k", "l"],
        ["z", "x", "c", "v", "b", "n", "m", "-", "."]
    ]
    readonly property var symbols: [
        ["!", "@", "#", "$", "%", "&", "*", "(", ")", "?"],
        ["+", "=", "/", "\\", ":", ";", "'", "\"", "_", "~"],
        [",", "<", ">", "[", "]", "{", "}", "|", "^"],
        ["\u00e4", "\u00f6", "\u00fc", "\u00df", "\u00e9", "\u00e8", "\u00e0", "`", "\u20ac"]
    ]
    // The row that begins with shift and ends with backspace.
    readonly property int shiftRow: 3
}
