import QtQuick 2.0

QtObject {
    property string path
    property var prop: Tessel.getProperty(path)
    property bool debug: false

    function get(channel, value) {
        if (!prop && path !== "") {
            console.log("Re-trying to get property", path)
            prop = Tessel.getProperty(path)
        }
        return prop ? prop.translator : null
    }
    function getPropertyPath(channel) { return path }
}
