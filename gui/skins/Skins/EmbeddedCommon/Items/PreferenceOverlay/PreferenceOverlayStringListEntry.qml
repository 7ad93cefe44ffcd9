import QtQuick 2.12
import "../../Views/Preferences/Components"

// A preference with named choices, as the overlay shows it: a narrower title.
StringListTranslatorEntry {
    labelWidth: 260
}
