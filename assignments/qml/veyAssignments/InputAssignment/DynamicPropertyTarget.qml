import QtQuick 2.0

// A target whose path a script expression computes at each use.
QtObject {
    property string pathCode
    property bool debug: false

    function getPropertyPath(channel) { return eval(pathCode) }
    function get(channel, value) {
        var path = getPropertyPath(channel)
        var prop = Tessel.getProperty(path)
        if (!prop)
            return null
        if (!prop.translator)
            console.log("Requested property has no translator:", path, ", the path code was:", pathCode)
        return prop.translator
    }
}
