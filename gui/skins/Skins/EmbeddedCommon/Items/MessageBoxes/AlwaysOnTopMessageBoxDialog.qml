import QtQuick 2.12

// The message boxes that the library, the drives, the decks, the network and the player's own
// hardware ask for, over the whole screen while one is open; each opens on its own trigger and
// closes at its buttons. The main view shows blurred under them.
MainLayerBlur {
    id: host

    open: improper.open || readOnly.open || corruption.open || incompatible.open || unsupported.open
          || fileLoadError.open || qualityMismatch.open || devicesMissing.open || lowBattery.open
          || newerVersion.open || upgrading.open || exportImport.open || exportImportProgress.open
          || layerBOff.open

    ImproperDeviceEjectMessageBox { id: improper; anchors.centerIn: parent }
    CurrentDeviceIsReadOnlyMessageBox { id: readOnly; anchors.centerIn: parent }
    DeviceCorruptionMessageBox { id: corruption; anchors.centerIn: parent }
    IncompatibleDatabaseMessageBox { id: incompatible; anchors.centerIn: parent }
    UnsupportedStorageDeviceDetectedMessageBox { id: unsupported; anchors.centerIn: parent }
    FileLoadErrorMessageBox { id: fileLoadError; anchors.centerIn: parent }
    StreamingQualityMismatch { id: qualityMismatch; anchors.centerIn: parent }
    MidiDevicesMissingDialog { id: devicesMissing; anchors.centerIn: parent }
    LowBatteryWarningMessageBox { id: lowBattery; anchors.centerIn: parent }
    NewerVersionInformationDialog { id: newerVersion; anchors.centerIn: parent }
    LayerBDisableDialog { id: layerBOff; anchors.centerIn: parent }
    RekordBoxImportDialog { id: exportImport; anchors.centerIn: parent }
    // A running job's progress stays over the questions asked meanwhile.
    RekordBoxImportProgressDialog { id: exportImportProgress; anchors.centerIn: parent }
    UpgradingMediaSourceDialog { id: upgrading; anchors.centerIn: parent }
}
