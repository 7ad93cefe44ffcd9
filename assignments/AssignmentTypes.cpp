/*
 * Registers the framework's C++ classes twice over: with Qt's meta-type system, so that their
 * values can travel through queued and script calls by name, and with QML, so that scripts can
 * import them. One function does all of it, behind a flag that turns later calls into no-ops. It
 * brings in the compiled resources first, then the meta types, the QML types and last the bare
 * application module. The strings are the contract: a type is found by the exact name given here.
 */
#include "assignments/AssignmentTypes.h"

#include "assignments/AssignmentModels.h"
#include "assignments/Controller.h"
#include "assignments/HighSpeedAssignments.h"
#include "assignments/ImagePainter.h"
#include "assignments/MidiAssignmentItem.h"
#include "assignments/MidiLearn.h"
#include "assignments/MidiTypes.h"
#include "assignments/OutputAssignment.h"
#include "assignments/QmlMidiDevice.h"
#include "assignments/ScriptRoot.h"
#include "assignments/Serializer.h"

#include "core/statetree/QObjProperty.h"
#include "core/statetree/QThreadAwareProperty.h"
#include "core/statetree/Translator.h"

#include <QMetaType>
#include <QtQml>

// Resources of a static library are brought in by hand.
static void initAssignmentResources()
{
    // Q_INIT_RESOURCE declares a function defined elsewhere, so it has to stand in a function of
    // the global namespace; inside veyAssignments the link would fail.
    Q_INIT_RESOURCE(assignments);
    Q_INIT_RESOURCE(controlsurfacemodules);
}

namespace veyAssignments {

void registerAssignmentTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    initAssignmentResources();
    qRegisterMetaType<veyAssignments::Controller*>("veyAssignments::Controller*");
    qRegisterMetaType<veyAssignments::Midi::ScriptRoot*>("veyAssignments::Midi::ScriptRoot*");
    qRegisterMetaType<veyMidiMessage>("veyMidiMessage");
    qRegisterMetaType<Serializer::Component*>("Serializer::Component*");
    qRegisterMetaType<vey::refptr<Translator>>("vey::refptr<Translator>");
    qRegisterMetaType<Midi::LearnResult>("LearnResult");
    // The script root's getThreadUnawareProperty hands this type to scripts.
    qRegisterMetaType<QObjProperty*>("QObjProperty*");

    const char* const uri = "veyAssignments";
    qmlRegisterType<Midi::MidiAssignmentItem>(uri, 1, 0, "MidiAssignment");
    qmlRegisterType<Midi::OutputAssignment>(uri, 1, 0, "OutputAssignment");
    // The QML name QObjProperty stands for QThreadAwareProperty here, while the meta type above is
    // the class QObjProperty itself.
    qmlRegisterType<QThreadAwareProperty>(uri, 1, 0, "QObjProperty");
    qmlRegisterType<Midi::HighSpeedMotorAssignment>(uri, 1, 0, "HighSpeedMotorAssignment");
    qmlRegisterType<Midi::HighSpeedJogWheelAssignment>(uri, 1, 0, "HighSpeedJogWheelAssignment");
    // Scripts can name an uncreatable type, for instance to use its enums, but creating one in QML
    // fails with the text given.
    qmlRegisterUncreatableType<Midi::QmlMidiDevice>(uri, 1, 0, "MidiDevice",
                                                    QStringLiteral("Provided by the context"));
    qmlRegisterUncreatableType<ControlModel>(uri, 1, 0, "ControlModel",
                                             QStringLiteral("Provided via application script root"));
    qmlRegisterUncreatableType<AssignmentModel>(uri, 1, 0, "AssignmentModel",
                                                QStringLiteral("Provided via application script root"));
    qmlRegisterUncreatableType<Midi::MidiLearn>(uri, 1, 0, "LearnResult",
                                                QStringLiteral("Provided by the context"));
    qmlRegisterType<Graphics::ImagePainter>(uri, 1, 0, "Painter");
    // The configuration objects of the control-surface modules import the application's own
    // module; it resolves in every script engine even before (or without) its types.
    qmlRegisterModule("Tessel", 1, 0);
}

} // namespace veyAssignments
