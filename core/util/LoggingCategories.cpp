/*
 * Defines the program's Qt logging categories and, before main, constructs those in a fixed list.
 * Each macro line creates an accessor function that holds its category as a local static, built
 * and registered with Qt on the first call. Logging code calls the accessor, and Qt decides from
 * the category's level and the active filter rules whether a message is written. The list at the
 * end stores accessor addresses, and the initializer of a constant calls them one after another,
 * so those categories are registered without waiting for their first message. Categories outside
 * the list are registered at their first use.
 */
#include "core/util/LoggingCategories.h"

#include <QDebug>

// The last argument is the lowest severity that is on when no rule says otherwise: with
// QtWarningMsg, debug and info are off while warnings and critical messages appear. QtCriticalMsg
// on lcNetworkWifi silences its warnings too, QtInfoMsg on lcChronoUiFrametoframetimes lets info
// through, and QtDebugMsg on lcDeviceManagerAlsa and lcSeratoDB lets everything through. Rules
// match the quoted text, not the accessor's name, and the dots carry no inheritance:
// "vey.network.*" reaches "vey.network.host" but neither "vey.network" itself nor
// "vey.tessel.network.wifi". The leading "detailed." likewise keeps lcFileTransferDetailed out of
// rules that begin with "vey.". Changing a text makes existing rules for it stop matching.
Q_LOGGING_CATEGORY(lcRoot, "vey.tessel", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLocation, "vey.tessel.location", QtWarningMsg)
Q_LOGGING_CATEGORY(lcGui, "vey.tessel.gui", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAnalysis, "vey.tessel.analysis", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDatabase, "vey.tessel.database", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSerato, "vey.tessel.serato", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTraktor, "vey.tessel.traktor", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRekordbox, "vey.tessel.rekordbox", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStreaming, "vey.tessel.streaming", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDatabaseModel, "vey.tessel.database.model", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDatabasePacking, "vey.tessel.database.packing", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDatabasePackingChronometry, "vey.tessel.database.packing.chronometry", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDatabaseCollector, "vey.tessel.database.collector", QtWarningMsg)
Q_LOGGING_CATEGORY(lcControllerList, "vey.tessel.controller.list", QtWarningMsg)
Q_LOGGING_CATEGORY(lcControllerFiletransfer, "vey.tessel.controller.filetransfer", QtWarningMsg)
Q_LOGGING_CATEGORY(lcJobcontrollerRekordboximport, "vey.tessel.jobcontroller.rekordboximport", QtWarningMsg)
Q_LOGGING_CATEGORY(lcControllerIndexrestorer, "vey.tessel.controller.indexrestorer", QtWarningMsg)
Q_LOGGING_CATEGORY(lcControllerIndex, "vey.tessel.controller.index", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNetwork, "vey.tessel.network", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNetworkDhcpserver, "vey.tessel.network.dhcpserver", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNetworkWifi, "vey.tessel.network.wifi", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcFirmwareUpgrade, "vey.tessel.firmware.upgrade", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMissingfiles, "vey.tessel.missingfiles", QtWarningMsg)
Q_LOGGING_CATEGORY(lcJobcontroller, "vey.tessel.jobcontroller", QtWarningMsg)
Q_LOGGING_CATEGORY(lcJobcontrollerIdempotent, "vey.tessel.jobcontroller.idempotent", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAnalytics, "vey.tessel.analytics", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLibrarian, "vey.tessel.librarian", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAutoplaycontrol, "vey.tessel.autoplaycontrol", QtWarningMsg)
Q_LOGGING_CATEGORY(lcBroadcast, "vey.tessel.broadcast", QtWarningMsg)
Q_LOGGING_CATEGORY(lcControllerItunes, "vey.tessel.controller.itunes", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEngine, "vey.tessel.engine", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCrashreport, "vey.tessel.crashreport", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEngineTrackdeck, "vey.tessel.engine.trackdeck", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEnginePlaycue, "vey.tessel.engine.playcue", QtWarningMsg)
Q_LOGGING_CATEGORY(lcChronoUiFrametoframetimes, "vey.tessel.chrono.ui.frametoframetimes", QtInfoMsg)
Q_LOGGING_CATEGORY(lcChronoUiFramerendertimes, "vey.tessel.chrono.ui.framerendertimes", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEnginePlaystatemachine, "vey.tessel.engine.playstatemachine", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLibraryManager, "vey.tessel.library.manager", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDatabaseRekordbox, "vey.tessel.database.rekordbox", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAbstractModelTranslate, "vey.tessel.database.abstractmodel.translate", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStateMap, "vey.statemap", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStateMapChannel, "vey.statemap.channel", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNetworkAdapter, "vey.statemap.networkadapter", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTranslator, "vey.statemap.translator", QtWarningMsg)
Q_LOGGING_CATEGORY(lcThreadAwareProperty, "vey.statemap.threadawareproperty", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDeviceManager, "vey.devicemanager", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDeviceManagerAlsa, "vey.devicemanager.alsa", QtDebugMsg)
Q_LOGGING_CATEGORY(lcDeviceManagerHotplugger, "vey.devicemanager.hotplugger", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDeviceManagerMidi, "vey.devicemanager.midi", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDeviceManagerMidiEnumerator, "vey.devicemanager.midi.enumerator", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDeviceManagerMidiIn, "vey.devicemanager.midi.in", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDeviceManagerMidiOut, "vey.devicemanager.midi.out", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDeviceIdentifier, "vey.deviceidentifier", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDeviceIdentifierMidi, "vey.deviceidentifier.midi", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMidiDeviceControl, "vey.midi.device.control", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAssignments, "vey.assignments", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAssignmentsDeviceAdapter, "vey.assignments.deviceadapter", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAssignmentsMidiThread, "vey.assignments.midithread", QtWarningMsg)
Q_LOGGING_CATEGORY(lcThread, "vey.thread", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFreeze, "vey.freeze", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVfs, "vey.vfs", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVfsFileEngine, "vey.vfs.fileenging", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFileStd, "vey.file.std", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFileCaching, "vey.file.caching", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFileFormats, "vey.fileformats", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFileFormatsFlac, "vey.fileformats.flac", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMetadataReaderTaglib, "vey.metadata.reader.taglib", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTrackDataLoopData, "vey.trackdata.loopdata", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDiscoverer, "vey.discoverer", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVeyNetwork, "vey.network", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNetworkDirectory, "vey.network.directory", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNetworkHost, "vey.network.host", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNetworkService, "vey.network.service", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNetworkServicePacketStream, "vey.network.service.packetstream", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNetworkServiceTimeController, "vey.network.service.timecontroller", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNetworkServer, "vey.network.server", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNetworkConnection, "vey.network.connection", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNetworkThreadIndicator, "vey.network.threadindicator", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFileTransfer, "vey.network.filetransfer", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFileTransferDetailed, "detailed.vey.network.filetransfer", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFileTransferQtFileEngine, "vey.network.filetransfer.qtfileengine", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFileTransferRemoteFile, "vey.network.filetransfer.remote.file", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFileTransferProcessingThread, "vey.network.filetransfer.processingthread", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDirectoryRemote, "vey.network.directory.remote", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDirectoryRoot, "vey.network.directory.root", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVeyStreaming, "vey.streaming", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWaveformTileRenderer, "vey.waveform.tilerenderer", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSeratoDB, "SeratoDB", QtDebugMsg)

namespace {

// The announced categories exist before main, so that the debug controller's filter and
// the rules reach them from the start; each says "init <name>" when debug is on that early.
const QLoggingCategory& (*const announced[])() = {
    lcRoot,
    lcLocation,
    lcGui,
    lcAnalysis,
    lcDatabase,
    lcSerato,
    lcTraktor,
    lcRekordbox,
    lcStreaming,
    lcDatabaseModel,
    lcDatabasePacking,
    lcDatabasePackingChronometry,
    lcDatabaseCollector,
    lcControllerList,
    lcControllerFiletransfer,
    lcJobcontrollerRekordboximport,
    lcControllerIndexrestorer,
    lcControllerIndex,
    lcNetwork,
    lcNetworkDhcpserver,
    lcNetworkWifi,
    lcFirmwareUpgrade,
    lcMissingfiles,
    lcJobcontroller,
    lcJobcontrollerIdempotent,
    lcAnalytics,
    lcLibrarian,
    lcAutoplaycontrol,
    lcBroadcast,
    lcControllerItunes,
    lcEngine,
    lcCrashreport,
    lcEngineTrackdeck,
    lcEnginePlaycue,
    lcChronoUiFrametoframetimes,
    lcChronoUiFramerendertimes,
    lcEnginePlaystatemachine,
    lcLibraryManager,
    lcFileStd,
    lcFileCaching,
    lcFileFormats,
    lcFileFormatsFlac,
    lcAssignments,
    lcAssignmentsMidiThread,
    lcAssignmentsDeviceAdapter,
    lcWaveformTileRenderer,
    lcAbstractModelTranslate,
    lcStateMap,
    lcStateMapChannel,
    lcNetworkAdapter,
    lcTranslator,
    lcThreadAwareProperty,
    lcDeviceManager,
    lcDeviceManagerHotplugger,
    lcDeviceManagerMidi,
    lcDeviceManagerMidiEnumerator,
    lcDeviceManagerMidiIn,
    lcDeviceManagerMidiOut,
    lcTrackDataLoopData,
    lcMetadataReaderTaglib,
    lcFileTransfer,
    lcDirectoryRoot,
    lcDirectoryRemote,
    lcFileTransferDetailed,
    lcFileTransferProcessingThread,
    lcFileTransferRemoteFile,
    lcFileTransferQtFileEngine,
    lcVeyNetwork,
    lcNetworkDirectory,
    lcNetworkHost,
    lcNetworkService,
    lcNetworkServicePacketStream,
    lcNetworkServiceTimeController,
    lcNetworkServer,
    lcNetworkConnection,
    lcNetworkThreadIndicator,
    lcDiscoverer,
};

// Initialising this constant is what runs the loop, as part of the static initialisation of this
// source. The order of initialisation between sources does not matter to the accessors: each
// builds its category inside the function on the first call, so a logging call from another static
// object that comes earlier finds a complete category, and the loop then meets the same object
// again. The array holds only function addresses, which are ready before any of this code runs, so
// listing an accessor there does not construct its category; the call in the loop does.
const bool announcedAtStart = [] {
    // The categories are built in the order of the array, which differs from the order of the
    // definitions above. A new category is not picked up by itself: without an entry in the array
    // it still works, but it stays unknown to Qt until something logs to it and it prints no init
    // line. The two categories with debug on by default are not in the array, so the default
    // levels alone produce no init lines.
    for (auto accessor : announced) {
        // This call does the registering, whether or not the next line prints anything. Qt applies
        // the filter in force to a category when it is constructed, and runs a filter installed
        // later over the categories registered by then. The reference stays valid after the loop
        // because the category is a static inside the accessor.
        const QLoggingCategory& category = accessor();
        // The macro tests the debug level before it evaluates the streamed values, so a category
        // with debug off costs one check and prints nothing. With QtWarningMsg as the default, a
        // line appears only if a rule already turned debug on, for example through the
        // QT_LOGGING_RULES environment variable; with Qt's default message pattern lcRoot then
        // gives "vey.tessel: init vey.tessel". The macro expects something it can call, and a
        // category reference serves as well as an accessor because QLoggingCategory has a call
        // operator that returns the object itself.
        qCDebug(category) << "init" << category.categoryName();
    }
    // The value says nothing about the categories; the lambda returns it only because the constant
    // needs an initial value.
    return true;
}();

} // namespace
