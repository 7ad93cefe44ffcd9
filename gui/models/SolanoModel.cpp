/*
 * Builds the whole model tree of the one-screen player from the state map: a model per deck, then
 * the mixer, library, analysis and preferences. Construction does the path lookups, and QObject
 * parents own the results. On a deck, a click on a mode button picks a mode, the mode picks one of
 * the pad models, and the old one is deactivated before the new one is activated. The shift flag
 * goes by signal to all pad models of the deck. The setters signal only on a real change, which
 * stops bindings from looping.
 */
#include "gui/models/SolanoModel.h"

#include "gui/models/ButtonModel.h"
#include "gui/models/LibraryControlModel.h"
#include "gui/models/MixerControlModel.h"
#include "gui/models/PadsControlModel.h"
#include "gui/models/PreferencesModel.h"
#include "gui/models/TrackInfoModel.h"
#include "gui/models/TranslatorLookup.h"

#include "engine/root/PadModeTables.h"
#include "translators/IntegerTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include "core/statetree/StringTranslator.h"
#include "core/util/ConfigAccessors.h"

#include <QtQml>

TransportControlsModel::TransportControlsModel(StateMap* map, int n, QObject* parent) : QObject(parent)
{
    using solano::deckLookup;
    // Both buttons are children of this model, so the pointers from playButton() and cueButton()
    // are valid only as long as it lives.
    m_play = new TranslatorToggleButtonModel(
        deckLookup<TwoStateTranslator>(map, "/Engine/Deck%1/Play", n),
        deckLookup<TwoStateTranslator>(map, "/Engine/Deck%1/PlayState", n), this);
    const vey::refptr<TwoStateTranslator> cueAction =
        deckLookup<TwoStateTranslator>(map, "/Engine/Deck%1/Track/CueAction", n);
    QMap<int, vey::refptr<TwoStateTranslator>> modifiers;
    modifiers.insert(ShiftModifier,
                     deckLookup<TwoStateTranslator>(map, "/Engine/Deck%1/Track/SetCuePoint", n));
    m_cue = new TranslatorHoldButtonModel(modifiers, cueAction, cueAction, this);
}

QObject* TransportControlsModel::playButton() const
{
    return m_play;
}

QObject* TransportControlsModel::cueButton() const
{
    return m_cue;
}

DeckModel::DeckModel(StateMap* map, int deckIndex, QObject* parent) : QObject(parent)
{
    // The list position is the mode that shows the pads.
    m_padsControls = {new PadsControlModelCues(map, deckIndex, this),
                      new PadsControlModelLoopRegions(map, deckIndex, this),
                      new PadsControlModelManualLoops(map, deckIndex, this),
                      new PadsControlModelAutoLoops(map, deckIndex, this),
                      new PadsControlModelLoopRoll(map, deckIndex, this),
                      new PadsControlModelSlicer(map, deckIndex, 0, this),
                      new PadsControlModelSlicer(map, deckIndex, 1, this)};
    // Connected to all seven models, not just the one shown, so no shift state has to be handed
    // over when the mode changes.
    for (PadsControlModel* pads : m_padsControls)
        connect(this, &DeckModel::shiftModeChanged, pads, &PadsControlModel::onDeckShiftModeChanged);
    m_group = 0;
    // Must come after the list is filled, since the index is checked against its size. It also
    // activates the cue pads, so the deck starts with a model shown.
    selectPerformancePadsMode(Cue);
    // From here on the deck number counts from 1, while the pad models above took the index from
    // 0.
    m_transport = new TransportControlsModel(map, deckIndex + 1, this);
    m_trackInfo = new TrackInfoModel(map, deckIndex + 1, this);
}

DeckModel::~DeckModel() = default;

QStringList DeckModel::performancePadsModeGroupNames() const
{
    return padtables::padModeGroupNames();
}

// Stores and signals the number only; the pads shown stay as they are. Use
// selectPerformancePadsMode() to change mode and pads together.
void DeckModel::setPerformancePadsMode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit performancePadsModeChanged();
}

void DeckModel::setPerformancePadsModeGroup(int group)
{
    if (group == m_group)
        return;
    m_group = group;
    emit performancePadsModeGroupChanged();
}

void DeckModel::setShiftMode(bool shift)
{
    if (shift == m_shift)
        return;
    m_shift = shift;
    emit shiftModeChanged(m_shift);
}

// Switches mode and pads together. The mode already set is ignored, as is an index past the list:
// with seven models, 7 is refused, and so is a negative number, which becomes a huge unsigned one.
void DeckModel::selectPerformancePadsMode(unsigned index)
{
    if (int(index) == m_mode || index >= unsigned(m_padsControls.size()))
        return;
    m_mode = int(index);
    PadsControlModel* shown = m_padsControls.at(int(index));
    // The mode can differ while the pads do not, as setPerformancePadsMode() changes the number
    // alone. Restarting the pads already on show would end what they had started.
    if (shown != m_padsControl) {
        // Leave first, then enter. The two slicer modes share one Active property: from Slicer to
        // SlicerFixed it is written false, then true. In the reverse order the slicer would end up
        // off.
        if (m_padsControl)
            m_padsControl->onDeactivated();
        m_padsControl = shown;
        m_padsControl->onActivated();
        emit padsControlChanged();
    }
    emit performancePadsModeChanged();
}

void DeckModel::onPerformanceModeButtonClicked(int index)
{
    switch (index) {
    case 0:
        selectPerformancePadsMode(Cue);
        break;
    case 1:
        // A second click on the same button goes to the partner mode. From Cue, three clicks give
        // LoopRegion, ManualLoop, LoopRegion. The last choice is not remembered: coming back from
        // another group starts at LoopRegion again.
        selectPerformancePadsMode(m_mode == LoopRegion ? ManualLoop : LoopRegion);
        break;
    case 2:
        selectPerformancePadsMode(m_mode == AutoLoop ? LoopRoll : AutoLoop);
        break;
    case 3:
        selectPerformancePadsMode(m_mode == Slicer ? SlicerFixed : Slicer);
        break;
    default:
        break;
    }
    setPerformancePadsModeGroup(index);
}

void DeckModel::onShiftButtonClicked()
{
    m_shift = !m_shift;
    emit shiftModeChanged(m_shift);
}

// Has no QObject parent, so whoever creates it must delete it. m_map holds a reference to the map,
// while the models are built from the plain pointer.
SolanoModel::SolanoModel(const vey::refptr<StateMap>& map) : QObject(nullptr), m_map(map)
{
    StateMap* state = m_map.get();
    const unsigned deckCount = configNumberOfDecks(state);
    // Comes first so that the types are known to QML before any of these models can be handed to
    // it.
    registerSolanoQmlTypes();
    for (unsigned d = 0; d < deckCount; ++d)
        m_decks.append(new DeckModel(state, int(d), this));

    m_toolbar = new ToolbarModel(this);
    // The on-screen mixer has channels 1 and 2 whatever the number of decks.
    QList<UpfaderModel*> upfaders;
    QList<FilterControlModel*> filters;
    for (int channel = 1; channel <= 2; ++channel)
        upfaders.append(new UpfaderModel(
            this, state, QStringLiteral("/Engine/Mixer/Channel%1/Volume/Level").arg(channel)));
    for (int channel = 1; channel <= 2; ++channel)
        filters.append(new FilterControlModel(
            this, state, QStringLiteral("/Engine/Mixer/Channel%1/SweepFx/Value").arg(channel)));
    // Both panels start hidden, but their controls follow the engine from the start.
    m_mixer = new MixerControlModel(false, upfaders, filters, this);
    m_crossfader = new CrossfaderControlModel(
        false, solano::lookup<IntegerTranslator>(state, QStringLiteral("/Engine/Mixer/CrossfaderPosition")),
        this);

    QVector<vey::refptr<StringTranslator>> loadList;
    // A deck without the property still appends its null entry, so position n - 1 stays the place
    // of deck n.
    for (unsigned n = 1; n <= deckCount; ++n)
        loadList.append(solano::deckLookup<StringTranslator>(state, "/Engine/Deck%1/LoadToDeck", int(n)));
    m_library = new LibraryControlModel(loadList, this);

    const QString analyzer = QStringLiteral("/Client/Librarian/Analyzer/");
    // The order of the lookups matters: the running and stop translators have the same type, as do
    // the two track counts, so a swap would compile unnoticed.
    m_analyzer = new AnalyzerModel(
        solano::lookup<TwoStateTranslator>(state, analyzer + QStringLiteral("AnalysisIsRunning")),
        solano::lookup<NormalizedFloatTranslator>(state,
                                                  analyzer + QStringLiteral("OverallAnalysisProgress")),
        solano::lookup<TwoStateTranslator>(state, analyzer + QStringLiteral("StopAnalysis")),
        solano::lookup<IntegerTranslator>(state, analyzer + QStringLiteral("TracksToAnalyze")),
        solano::lookup<IntegerTranslator>(state, analyzer + QStringLiteral("AnalyzedTracksCount")), this);
    m_preferences =
        new PreferencesModel(solano::lookup<StringListTranslator>(
                                 state, QStringLiteral("/Client/Preferences/Profile/Application/SyncMode")),
                             this);
}

SolanoModel::~SolanoModel()
{
    // Empties the list without deleting anything. The decks are children, which the QObject
    // destructor deletes after this class's own members are gone.
    m_decks.clear();
}

QQmlListProperty<DeckModel> SolanoModel::deckList()
{
    return QQmlListProperty<DeckModel>(this, this, &SolanoModel::appendDeck, &SolanoModel::deckCount,
                                       &SolanoModel::deckAt, &SolanoModel::clearDecks);
}

void SolanoModel::appendDeck(QQmlListProperty<DeckModel>* list, DeckModel* deck)
{
    auto* self = static_cast<SolanoModel*>(list->data);
    if (!deck)
        return;
    // Takes ownership along with the pointer: the deck leaves its former parent and is deleted
    // with this model.
    deck->setParent(self);
    self->m_decks.append(deck);
}

int SolanoModel::deckCount(QQmlListProperty<DeckModel>* list)
{
    return static_cast<SolanoModel*>(list->data)->m_decks.size();
}

DeckModel* SolanoModel::deckAt(QQmlListProperty<DeckModel>* list, int index)
{
    const QList<DeckModel*>& decks = static_cast<SolanoModel*>(list->data)->m_decks;
    return index >= 0 && index < decks.size() ? decks.at(index) : nullptr;
}

void SolanoModel::clearDecks(QQmlListProperty<DeckModel>* list)
{
    // Removed decks are not deleted; they stay children of the model until it goes.
    static_cast<SolanoModel*>(list->data)->m_decks.clear();
}

void SolanoModel::setAnalyzer(AnalyzerModel* analyzer)
{
    if (analyzer == m_analyzer)
        return;
    // Swaps the pointer only. The old model is not deleted and the new one is not reparented,
    // unlike a deck added through appendDeck(). setPreferences() works the same way.
    m_analyzer = analyzer;
    emit analyzerChanged();
}

void SolanoModel::setPreferences(PreferencesModel* preferences)
{
    if (preferences == m_preferences)
        return;
    m_preferences = preferences;
    emit preferencesChanged();
}

void registerSolanoQmlTypes()
{
    // A function-local static is initialised once, so further calls, such as from a second
    // SolanoModel, register nothing again.
    static const bool registered = [] {
        const char* const uri = "Solano";
        const QString reason = QStringLiteral("Not creatable");
        // The QML name differs from the class name here, so QML code must write ButtonState.
        // Uncreatable means QML may name the type but not instantiate it; trying to gives the
        // reason text.
        qmlRegisterUncreatableType<ButtonModel>(uri, 1, 0, "ButtonState", reason);
        qmlRegisterUncreatableType<PadButtonModel>(uri, 1, 0, "PadButtonModel", reason);
        qmlRegisterUncreatableType<PadsControlModel>(uri, 1, 0, "PadsControlModel", reason);
        qmlRegisterUncreatableType<AnalyzerModel>(uri, 1, 0, "AnalyzerModel", reason);
        // Known to QML by type only, with no element name.
        qmlRegisterAnonymousType<UpfaderModel>(uri, 1);
        qmlRegisterAnonymousType<FilterControlModel>(uri, 1);
        qmlRegisterUncreatableType<CrossfaderControlModel>(uri, 1, 0, "CrossfaderControlModel", reason);
        qmlRegisterUncreatableType<DeckModel>(uri, 1, 0, "DeckModel", reason);
        qmlRegisterUncreatableType<LibraryControlModel>(uri, 1, 0, "LibraryControlModel", reason);
        qmlRegisterUncreatableType<MixerControlModel>(uri, 1, 0, "MixerControlModel", reason);
        qmlRegisterUncreatableType<ToolbarModel>(uri, 1, 0, "ToolbarModel", reason);
        qmlRegisterUncreatableType<TrackInfoModel>(uri, 1, 0, "TrackInfoModel", reason);
        qmlRegisterUncreatableType<PreferencesModel>(uri, 1, 0, "PreferencesModel", reason);
        qmlRegisterUncreatableType<TransportControlsModel>(uri, 1, 0, "TransportControlsModel", reason);
        return true;
    }();
    (void)registered;
}
