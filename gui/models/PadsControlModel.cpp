/*
 * Builds the pads of each pad mode from a table of engine paths and turns presses into writes on
 * those paths. A pad pulls its state, highlight, flash and colour from the translators on request
 * and just forwards their change signals; the title alone is kept as a copy. The subclasses add
 * what a mode must start when shown or end when left, through onActivated() and onDeactivated().
 * Those writes go to properties of the deck, so two models of one deck can act on the same
 * property and the order of their calls counts.
 */
#include "gui/models/PadsControlModel.h"

#include "gui/models/TranslatorLookup.h"

#include "engine/root/PadModeTables.h"
#include "translators/ColorTranslator.h"
#include "translators/TwoStateTranslator.h"

#include "core/statetree/StringTranslator.h"

namespace {

// A missing translator counts as off, so callers need no null check of their own.
template <class T> bool stateOf(const vey::refptr<T>& translator)
{
    return translator && translator->state();
}

void setOn(const vey::refptr<TwoStateTranslator>& translator, bool on)
{
    if (translator)
        translator->toggle(on);
}

} // namespace

PadButtonModel::PadButtonModel(const vey::refptr<StringTranslator>& title,
                               const vey::refptr<TwoStateTranslator>& press,
                               const vey::refptr<TwoStateTranslator>& shift,
                               const vey::refptr<ColorTranslator>& colour,
                               const vey::refptr<TwoStateTranslator>& state,
                               const vey::refptr<TwoStateTranslator>& highlight,
                               const vey::refptr<TwoStateTranslator>& flash)
    : m_titleTranslator(title), m_press(press), m_shiftPress(shift), m_colour(colour), m_state(state),
      m_highlight(highlight), m_flash(flash)
{
    // The text is copied because setTitle() can also supply it. For a pad that has a title
    // translator, its next change overwrites a text set by hand.
    if (m_titleTranslator) {
        m_title = m_titleTranslator->string();
        // Passing this as the context object ends the connection when the pad is destroyed, so the
        // lambda never runs on a dead pad.
        connect(m_titleTranslator.get(), &Translator::stateChanged, this, [this] {
            m_title = m_titleTranslator->string();
            emit titleChanged();
        });
    }
    if (m_colour)
        connect(m_colour.get(), &Translator::stateChanged, this, &PadButtonModel::barColorChanged);
    if (m_state)
        connect(m_state.get(), &Translator::stateChanged, this, &PadButtonModel::stateChanged);
    if (m_highlight)
        connect(m_highlight.get(), &Translator::stateChanged, this, &PadButtonModel::highlightedChanged);
    if (m_flash)
        connect(m_flash.get(), &Translator::stateChanged, this, &PadButtonModel::flashChanged);
    connect(this, &PadButtonModel::stateChanged, this, &PadButtonModel::barVisibleChanged);
}

PadButtonModel::~PadButtonModel() = default;

void PadButtonModel::setTitle(const QString& title)
{
    m_title = title;
    emit titleChanged();
}

bool PadButtonModel::barVisible() const
{
    // Tells whether the pad has a colour property at all, not whether it is lit, so the answer is
    // fixed at construction.
    return bool(m_colour);
}

QColor PadButtonModel::barColor() const
{
    return m_colour ? m_colour->color() : QColor();
}

bool PadButtonModel::state() const
{
    return stateOf(m_state);
}

bool PadButtonModel::highlighted() const
{
    return stateOf(m_highlight);
}

bool PadButtonModel::flash() const
{
    return stateOf(m_flash);
}

void PadButtonModel::onPressed()
{
    // In shift mode a pad without a shifted action does nothing; it does not fall back to the
    // plain one.
    setOn(m_shift ? m_shiftPress : m_press, true);
}

void PadButtonModel::onReleased()
{
    if (m_shift)
        setOn(m_shiftPress, true);
    else
        setOn(m_press, false);
}

// deckIndex counts from 0 and the engine paths count decks from 1, so index 0 becomes deck number
// 1. Subclasses build their own paths from m_deckNumber, which is set before their members are
// initialised.
PadsControlModel::PadsControlModel(StateMap* map, int deckIndex, int table, QObject* parent)
    : QObject(parent), m_deckNumber(deckIndex + 1)
{
    buildPads(map, deckIndex, table);
}

PadsControlModel::~PadsControlModel() = default;

void PadsControlModel::buildPads(StateMap* map, int deckIndex, int table)
{
    using namespace padtables;
    const auto model = GuiPadModel(table);
    // The number of pads comes from the table, so code that walks pads() must check its size.
    const uint32_t count = guiPadModeDescriptor(model).padCount;
    for (uint32_t i = 0; i < count; ++i) {
        const std::array<QString, RoleCount> paths = guiPadPaths(model, int(i), deckIndex);
        // Looks up one role's path of the current pad. It refers to the loop's own paths array, so
        // it must not be kept beyond this round.
        auto twoState = [&](Role role) { return solano::lookup<TwoStateTranslator>(map, paths[role]); };
        auto* pad =
            new PadButtonModel(solano::lookup<StringTranslator>(map, paths[Label]), twoState(Action),
                               twoState(ShiftAction), solano::lookup<ColorTranslator>(map, paths[Color]),
                               twoState(padtables::State), twoState(BackgroundActive), twoState(Flash));
        // Parenting makes the pad live as long as this model, whatever later happens to the m_pads
        // list.
        pad->setParent(this);
        m_pads.append(pad);
    }
}

QQmlListProperty<PadButtonModel> PadsControlModel::padButtonList()
{
    return QQmlListProperty<PadButtonModel>(this, this, &PadsControlModel::appendPad,
                                            &PadsControlModel::padCount, &PadsControlModel::padAt,
                                            &PadsControlModel::clearPads);
}

// An appended pad is taken over by reparenting, so it is deleted with this model. Null is ignored,
// which keeps the loops over m_pads free of checks.
void PadsControlModel::appendPad(QQmlListProperty<PadButtonModel>* list, PadButtonModel* pad)
{
    auto* self = static_cast<PadsControlModel*>(list->data);
    if (!pad)
        return;
    pad->setParent(self);
    self->m_pads.append(pad);
}

int PadsControlModel::padCount(QQmlListProperty<PadButtonModel>* list)
{
    return static_cast<PadsControlModel*>(list->data)->m_pads.size();
}

PadButtonModel* PadsControlModel::padAt(QQmlListProperty<PadButtonModel>* list, int index)
{
    const QList<PadButtonModel*>& pads = static_cast<PadsControlModel*>(list->data)->m_pads;
    return index >= 0 && index < pads.size() ? pads.at(index) : nullptr;
}

void PadsControlModel::clearPads(QQmlListProperty<PadButtonModel>* list)
{
    // Drops the pointers only. The pads remain children of the model and are deleted with it, not
    // here.
    static_cast<PadsControlModel*>(list->data)->m_pads.clear();
}

// DeckModel connects every mode's model to this, hidden ones too, so a mode shown while shift is
// on already has its pads shifted.
void PadsControlModel::onDeckShiftModeChanged(bool shiftMode)
{
    for (PadButtonModel* pad : m_pads)
        pad->setShiftMode(shiftMode);
}

// The base does nothing on either call, so a mode with nothing to start or end needs no override.
void PadsControlModel::onActivated() {}

void PadsControlModel::onDeactivated() {}

// The padtables:: prefix is needed: inside the class the bare name means the class itself, not the
// table.
PadsControlModelCues::PadsControlModelCues(StateMap* map, int deckIndex, QObject* parent)
    : PadsControlModel(map, deckIndex, padtables::PadsControlModelCues, parent)
{
}

PadsControlModelLoopRegions::PadsControlModelLoopRegions(StateMap* map, int deckIndex, QObject* parent)
    : PadsControlModel(map, deckIndex, padtables::PadsControlModelLoopRegions, parent),
      m_cancel(
          solano::deckLookup<TwoStateTranslator>(map, "/Engine/Deck%1/Track/LoopRegionCancel", m_deckNumber))
{
}

PadsControlModelLoopRegions::~PadsControlModelLoopRegions() = default;

void PadsControlModelLoopRegions::onDeactivated()
{
    setOn(m_cancel, true);
}

PadsControlModelManualLoops::PadsControlModelManualLoops(StateMap* map, int deckIndex, QObject* parent)
    : PadsControlModel(map, deckIndex, padtables::PadsControlModelManualLoops, parent)
{
    // Must follow the base constructor, which creates the pads that get the titles.
    setFixedTitles();
    m_loopInState =
        solano::deckLookup<TwoStateTranslator>(map, "/Engine/Deck%1/Track/LoopInState", m_deckNumber);
    m_deleteLoopIn =
        solano::deckLookup<TwoStateTranslator>(map, "/Engine/Deck%1/Track/DeleteLoopIn", m_deckNumber);
}

PadsControlModelManualLoops::~PadsControlModelManualLoops() = default;

void PadsControlModelManualLoops::setFixedTitles()
{
    // The order is the pad order: pad 0 reads HALVE and pad 7 RE-LOOP. The loop stops at the
    // shorter of the pad list and these eight texts.
    static const char* const titles[] = {"HALVE", "DOUBLE", "<<", ">>", "IN", "OUT", "ENABLE", "RE-LOOP"};
    for (int i = 0; i < pads().size() && i < 8; ++i)
        pads().at(i)->setTitle(QString::fromLatin1(titles[i]));
}

void PadsControlModelManualLoops::onDeactivated()
{
    // Asks for the deletion only while a loop-in is set, so leaving the mode otherwise writes
    // nothing.
    if (stateOf(m_loopInState))
        setOn(m_deleteLoopIn, true);
}

PadsControlModelAutoLoops::PadsControlModelAutoLoops(StateMap* map, int deckIndex, QObject* parent)
    : PadsControlModel(map, deckIndex, padtables::PadsControlModelAutoLoops, parent)
{
}

PadsControlModelLoopRoll::PadsControlModelLoopRoll(StateMap* map, int deckIndex, QObject* parent)
    : PadsControlModel(map, deckIndex, padtables::PadsControlModelLoopRoll, parent)
{
    // The first arg() fills %1 and the second %2: deck 2 with n = 3 gives
    // "/Engine/Deck2/Track/Loop/QuickLoop3". Missing translators are stored as null and skipped
    // later.
    for (int n = 1; n <= 8; ++n)
        m_rolls.push_back(solano::lookup<TwoStateTranslator>(
            map, QStringLiteral("/Engine/Deck%1/Track/Loop/QuickLoop%2").arg(m_deckNumber).arg(n)));
}

PadsControlModelLoopRoll::~PadsControlModelLoopRoll() = default;

void PadsControlModelLoopRoll::onDeactivated()
{
    for (const vey::refptr<TwoStateTranslator>& roll : m_rolls)
        if (stateOf(roll))
            roll->toggle(false);
}

PadsControlModelSlicer::PadsControlModelSlicer(StateMap* map, int deckIndex, int sliceMode, QObject* parent)
    : PadsControlModel(map, deckIndex, padtables::PadsControlModelSlicer, parent), m_sliceMode(sliceMode),
      m_active(
          solano::deckLookup<TwoStateTranslator>(map, "/Engine/Deck%1/Track/Slicer/Active", m_deckNumber)),
      m_fixed(solano::deckLookup<TwoStateTranslator>(map, "/Engine/Deck%1/Track/Slicer/Fixed", m_deckNumber))
{
}

PadsControlModelSlicer::~PadsControlModelSlicer() = default;

void PadsControlModelSlicer::onActivated()
{
    setOn(m_active, true);
    // Written on every activation, false included, because the free and the fixed model of a deck
    // share this property. Without the false, going from fixed to free would leave the slicer
    // fixed.
    setOn(m_fixed, m_sliceMode == 1);
}

void PadsControlModelSlicer::onDeactivated()
{
    setOn(m_active, false);
}
