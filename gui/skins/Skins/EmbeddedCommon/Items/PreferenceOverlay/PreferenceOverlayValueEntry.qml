import QtQuick 2.12
import "../../Views/Preferences/Components"

// A preference that steps up and down, as the overlay shows it: a narrower title.
ValueEntry {
    labelWidth: 260
}
