/*
 * Turns a deck's state properties into the texts and sync flags a skin binds to, and sends clicks
 * back to those properties. The constructor looks up one translator per property, and
 * connectTranslators then gives each one found a handler that reads it again, caches the result in
 * a member and emits the matching signal. Clicks write only to translators, so what is shown
 * changes when a property answers. The setters go the other way round: they change the cached
 * member and leave the engine alone.
 */
#include "gui/models/TrackInfoModel.h"

#include "gui/models/TranslatorLookup.h"

#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TimeTranslator.h"
#include "translators/TwoStateTranslator.h"

#include "core/statetree/StringTranslator.h"

#include <cmath>

namespace {

// Emits only for a changed value: the skin's own writes.
template <class T, class Signal> void assign(TrackInfoModel* model, T& member, const T& value, Signal signal)
{
    if (member == value)
        return;
    // Stored before the signal goes out, so a slot that calls the getter already sees the new
    // value.
    member = value;
    emit(model->*signal)(member);
}

} // namespace

TrackInfoModel::TrackInfoModel(StateMap* map, int n, QObject* parent) : QObject(parent)
{
    using solano::deckLookup;
    m_song = deckLookup<StringTranslator>(map, "/Engine/Deck%1/Track/SongName", n);
    m_artist = deckLookup<StringTranslator>(map, "/Engine/Deck%1/Track/ArtistName", n);
    m_key = deckLookup<StringTranslator>(map, "/Engine/Deck%1/Track/OriginalKey", n);
    m_tempo = deckLookup<NormalizedFloatTranslator>(map, "/Engine/Deck%1/Track/OriginalTempo", n);
    m_bpm = deckLookup<NormalizedFloatTranslator>(map, "/Engine/Deck%1/CurrentBPM", n);
    m_speed = deckLookup<NormalizedFloatTranslator>(map, "/Engine/Deck%1/SpeedState", n);
    m_timeViewMode = deckLookup<TwoStateTranslator>(map, "/Engine/Deck%1/Track/TimeViewMode", n);
    m_sync = deckLookup<TwoStateTranslator>(map, "/Engine/Deck%1/Sync", n);
    m_unsync = deckLookup<TwoStateTranslator>(map, "/Engine/Deck%1/UnSync", n);
    // These two lookups call findProperty directly instead of going through deckLookup, so the
    // null check on the map has to be made here.
    if (map) {
        m_elapsedTime = queryTimeTranslator(
            map->findProperty(QStringLiteral("/Engine/Deck%1/Track/ElapsedTime").arg(n)).get());
        m_remainingTime = queryTimeTranslator(
            map->findProperty(QStringLiteral("/Engine/Deck%1/Track/RemainingTime").arg(n)).get());
    }
    m_deckSyncMode = deckLookup<StringListTranslator>(map, "/Engine/Deck%1/SyncMode", n);
    // The path has no deck number: the models of all decks look up this same property.
    m_applicationSyncMode = solano::lookup<StringListTranslator>(
        map, QStringLiteral("/Client/Preferences/Profile/Application/SyncMode"));

    // Every deck starts on the remaining time.
    if (m_timeViewMode)
        m_timeViewMode->toggle(m_showElapsed);
    connectTranslators();
}

TrackInfoModel::~TrackInfoModel() = default;

void TrackInfoModel::connectTranslators()
{
    // Missing translators get no connection, which is why the handlers below use theirs without a
    // null check. Passing the model as context ends the connections with it, so no handler runs on
    // a destroyed model.
    auto on = [this](Translator* t, auto&& update) {
        if (t)
            connect(t, &Translator::stateChanged, this, update);
    };
    // The engine's updates announce every time, also an unchanged text.
    on(m_song.get(), [this] {
        m_songName = m_song->string();
        emit songNameChanged(m_songName);
    });
    on(m_artist.get(), [this] {
        m_artistName = m_artist->string();
        emit artistNameChanged(m_artistName);
    });
    on(m_key.get(), [this] {
        m_originalKey = m_key->string();
        emit originalKeyChanged(m_originalKey);
    });
    on(m_tempo.get(), [this] {
        m_originalTempo = roundedTempoText(m_tempo->unnormalized());
        emit originalTempoChanged(m_originalTempo);
    });
    on(m_timeViewMode.get(), [this] {
        // Both times are cached as texts, so switching the view can show the other one at once
        // without waiting for its next update.
        m_showElapsed = m_timeViewMode->state();
        emit currentTimeChanged(currentTime());
    });
    on(m_elapsedTime.get(), [this] {
        m_elapsed = m_elapsedTime->shortStringOptionalHour();
        emit currentTimeChanged(currentTime());
    });
    on(m_remainingTime.get(), [this] {
        m_remaining = m_remainingTime->shortStringOptionalHour();
        emit currentTimeChanged(currentTime());
    });
    on(m_bpm.get(), [this] {
        m_currentTempo = tempoText(m_bpm->unnormalized());
        emit currentTempoChanged(m_currentTempo);
    });
    on(m_speed.get(), [this] {
        m_currentSpeed = speedText(m_speed->unnormalized());
        emit currentSpeedChanged(m_currentSpeed);
    });
    on(m_applicationSyncMode.get(),
       [this] { m_applicationSyncIndex = m_applicationSyncMode->currentIndex(); });
    on(m_deckSyncMode.get(), [this] {
        m_deckSyncIndex = m_deckSyncMode->currentIndex();
        updateSyncIndicator();
    });
}

// 127.999 becomes 12799 after the floor and is shown as "127.99"; the fixed two decimals show 128
// as "128.00".
QString TrackInfoModel::tempoText(float bpm)
{
    // Cut, not rounded, to the hundredth: 127.999 is not yet 128.
    return QString::number(std::floor(double(bpm) * 100.0) / 100.0, 'f', 2);
}

QString TrackInfoModel::roundedTempoText(float bpm)
{
    return QString::number(qint64(std::floor(double(bpm) + 0.5)));
}

// The floor goes down, not towards zero: 99.9 gives "99%", -0.5 gives "-1%".
QString TrackInfoModel::speedText(float percent)
{
    return QString::number(qint64(std::floor(double(percent)))) + QLatin1Char('%');
}

// Works out the two flags from the application's mode (0 and 1 are the phase syncs, 2 is tempo
// sync) and the deck's state. With deck state 1, mode 0 gives a lit, flashing button and mode 2 a
// lit, steady one. An application index outside 0 to 2 changes nothing and emits nothing.
void TrackInfoModel::updateSyncIndicator()
{
    const int a = m_applicationSyncIndex;
    const int d = m_deckSyncIndex;
    if (a < 0 || a > 2)
        return;
    // Bar and beat sync flash while only the tempo follows; tempo sync has nothing more to reach.
    const bool phaseSync = a != 2;
    if (d == 0) {
        m_isSyncOn = false;
        m_isSyncFlashing = false;
    } else if (d == 1) {
        m_isSyncOn = true;
        m_isSyncFlashing = phaseSync;
    } else if (d == 2 && phaseSync) {
        m_isSyncOn = true;
        m_isSyncFlashing = false;
    }
    // Both signals go out even when the flags kept their values.
    emit isSyncOnChanged(m_isSyncOn);
    emit isSyncFlashingChanged(m_isSyncFlashing);
}

// Writes opposite values to the deck's two sync properties, each only if it was found. The
// indicator is not touched here; it follows the deck's SyncMode property.
void TrackInfoModel::setSynced(bool synced)
{
    if (m_sync)
        m_sync->toggle(synced);
    if (m_unsync)
        m_unsync->toggle(!synced);
}

// A click asks for sync until the deck has reached all its mode offers, and then releases it. In
// deck state 1, mode 0 or 1 asks again because the phase is still open, while mode 2 releases.
// Combinations not listed do nothing.
void TrackInfoModel::onSyncClicked()
{
    const int a = m_applicationSyncIndex;
    const int d = m_deckSyncIndex;
    if (a == 0 || a == 1) {
        if (d == 0 || d == 1)
            setSynced(true);
        else if (d == 2)
            setSynced(false);
    } else if (a == 2) {
        if (d == 0)
            setSynced(true);
        else if (d == 1)
            setSynced(false);
    }
}

// Since m_showElapsed changes only in the property's handler, a second click before the answer
// asks for the same view again.
void TrackInfoModel::onCurrentTimeClicked()
{
    // The shown time switches when the property answers.
    if (m_timeViewMode)
        m_timeViewMode->toggle(!m_showElapsed);
}

void TrackInfoModel::setSongName(const QString& text)
{
    assign(this, m_songName, text, &TrackInfoModel::songNameChanged);
}

void TrackInfoModel::setArtistName(const QString& text)
{
    assign(this, m_artistName, text, &TrackInfoModel::artistNameChanged);
}

void TrackInfoModel::setOriginalKey(const QString& text)
{
    assign(this, m_originalKey, text, &TrackInfoModel::originalKeyChanged);
}

// The text is kept as given, without the rounding that engine values get; the next tempo update
// replaces it.
void TrackInfoModel::setOriginalTempo(const QString& text)
{
    assign(this, m_originalTempo, text, &TrackInfoModel::originalTempoChanged);
}

void TrackInfoModel::setCurrentTempo(const QString& text)
{
    assign(this, m_currentTempo, text, &TrackInfoModel::currentTempoChanged);
}

void TrackInfoModel::setCurrentSpeed(const QString& text)
{
    assign(this, m_currentSpeed, text, &TrackInfoModel::currentSpeedChanged);
}

void TrackInfoModel::setIsSyncOn(bool on)
{
    assign(this, m_isSyncOn, on, &TrackInfoModel::isSyncOnChanged);
}

void TrackInfoModel::setIsSyncFlashing(bool flashing)
{
    assign(this, m_isSyncFlashing, flashing, &TrackInfoModel::isSyncFlashingChanged);
}
