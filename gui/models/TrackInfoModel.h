/*
 * Keeps a deck's track values as cached members next to the translators they come from. The
 * getters return only cached values, so a binding never reads a translator, and the notify signals
 * tell it when to read again. Engine updates and the skin's setters write the same members, and
 * the last one to write wins.
 */
#pragma once

#include "core/refcount/Refcounted.h"

#include <QObject>
#include <QString>

class NormalizedFloatTranslator;
class StateMap;
class StringListTranslator;
class StringTranslator;
class TimeTranslator;
class TwoStateTranslator;

// What the one-screen player shows of a deck's track: title, artist, key and tempo, the time
// (remaining unless the user asked for elapsed), the current tempo and speed, and the sync
// button with its indicator.
class TrackInfoModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString songName READ songName WRITE setSongName NOTIFY songNameChanged)
    Q_PROPERTY(QString artistName READ artistName WRITE setArtistName NOTIFY artistNameChanged)
    Q_PROPERTY(QString originalKey READ originalKey WRITE setOriginalKey NOTIFY originalKeyChanged)
    Q_PROPERTY(QString originalTempo READ originalTempo WRITE setOriginalTempo NOTIFY originalTempoChanged)
    Q_PROPERTY(QString currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(QString currentTempo READ currentTempo WRITE setCurrentTempo NOTIFY currentTempoChanged)
    Q_PROPERTY(QString currentSpeed READ currentSpeed WRITE setCurrentSpeed NOTIFY currentSpeedChanged)
    Q_PROPERTY(bool isSyncOn READ isSyncOn WRITE setIsSyncOn NOTIFY isSyncOnChanged)
    Q_PROPERTY(bool isSyncFlashing READ isSyncFlashing WRITE setIsSyncFlashing NOTIFY isSyncFlashingChanged)

public:
    // `deckNumber` is 1-based.
    TrackInfoModel(StateMap* map, int deckNumber, QObject* parent = nullptr);
    // Defined in the source file, where the translator types are complete; here they are only
    // declared, and the refptr members have to release them.
    ~TrackInfoModel() override;

    QString songName() const { return m_songName; }
    QString artistName() const { return m_artistName; }
    QString originalKey() const { return m_originalKey; }
    QString originalTempo() const { return m_originalTempo; }
    // Picks one of two texts that are both kept up to date. It has no setter, unlike the other
    // properties.
    QString currentTime() const { return m_showElapsed ? m_elapsed : m_remaining; }
    QString currentTempo() const { return m_currentTempo; }
    QString currentSpeed() const { return m_currentSpeed; }
    bool isSyncOn() const { return m_isSyncOn; }
    bool isSyncFlashing() const { return m_isSyncFlashing; }

    // Writes from the skin only change what is shown.
    void setSongName(const QString& text);
    void setArtistName(const QString& text);
    void setOriginalKey(const QString& text);
    void setOriginalTempo(const QString& text);
    void setCurrentTempo(const QString& text);
    void setCurrentSpeed(const QString& text);
    void setIsSyncOn(bool on);
    void setIsSyncFlashing(bool flashing);

    // The texts of the engine values, as the model shows them.
    static QString tempoText(float bpm);
    // Used for the track's original tempo, shown as a whole number, while tempoText serves the
    // current tempo with two decimals.
    static QString roundedTempoText(float bpm);
    static QString speedText(float percent);

signals:
    void songNameChanged(const QString& songName);
    void artistNameChanged(const QString& artistName);
    void originalKeyChanged(const QString& originalKey);
    void originalTempoChanged(const QString& originalTempo);
    // Emitted when either time updates or the view switches, so the text it carries can be the
    // same as before.
    void currentTimeChanged(const QString& currentTime);
    void currentTempoChanged(const QString& currentTempo);
    void currentSpeedChanged(const QString& currentSpeed);
    void isSyncOnChanged(bool isSyncOn);
    void isSyncFlashingChanged(bool isSyncFlashing);

public slots:
    void onSyncClicked();
    void onCurrentTimeClicked();

private:
    // Meant to run once, from the constructor: a second call would connect every handler again and
    // emit each signal twice.
    void connectTranslators();
    void updateSyncIndicator();
    void setSynced(bool synced);

    // Any of these translators may be null when its property was not found; the values it would
    // feed then keep their defaults.
    vey::refptr<StringTranslator> m_song;
    vey::refptr<StringTranslator> m_artist;
    vey::refptr<StringTranslator> m_key;
    vey::refptr<NormalizedFloatTranslator> m_tempo;
    vey::refptr<NormalizedFloatTranslator> m_bpm;
    vey::refptr<NormalizedFloatTranslator> m_speed;
    vey::refptr<TwoStateTranslator> m_timeViewMode;
    vey::refptr<TwoStateTranslator> m_sync;
    // Written together with m_sync and always with the opposite value.
    vey::refptr<TwoStateTranslator> m_unsync;
    vey::refptr<TimeTranslator> m_elapsedTime;
    vey::refptr<TimeTranslator> m_remainingTime;
    // The deck's own sync state, whose changes update the indicator; the next member holds the
    // mode chosen for the whole application.
    vey::refptr<StringListTranslator> m_deckSyncMode;
    vey::refptr<StringListTranslator> m_applicationSyncMode;

    QString m_songName, m_artistName, m_originalKey, m_originalTempo, m_currentTempo, m_currentSpeed;
    QString m_elapsed, m_remaining;
    // Follows the time view property and is not set by the click itself.
    bool m_showElapsed = false;
    bool m_isSyncOn = false;
    bool m_isSyncFlashing = false;
    // 0 is not synced, 1 is synced in tempo, and 2 is also synced in phase, which counts only in
    // application modes 0 and 1.
    int m_deckSyncIndex = 0;
    int m_applicationSyncIndex = 0;
};
