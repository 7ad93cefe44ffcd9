import QtQuick 2.12
import "../../Views/Preferences/Components"

// One row of the overlay: a preference row with the narrower title the panel leaves room for.
Entry {
    labelWidth: 260
}
