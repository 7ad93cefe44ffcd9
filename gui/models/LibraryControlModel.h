/*
 * Two separate QObject models that QML binds to: one for loading tracks and searching, one for the
 * track analysis. The getters defined here read plain members, so showing a value never goes
 * through a translator. A binding reads a property again only when its NOTIFY signal fires, so a
 * member changed without that signal leaves an old value on screen. Translators are held by
 * vey::refptr and only declared by name, which keeps their headers out of this one.
 */
#pragma once

#include "core/refcount/Refcounted.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

class IntegerTranslator;
class NormalizedFloatTranslator;
class QTimer;
class StringTranslator;
class TwoStateTranslator;

// Loading a library track to a deck and the state of the library's search field on the
// one-screen player. The results show 300 ms after the last keystroke of a text of two or more
// characters, at once when the user leaves an empty field.
class LibraryControlModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int deckIndex READ deckIndex WRITE setDeckIndex NOTIFY deckIndexChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(bool isShowingSearchResults READ isShowingSearchResults WRITE setIsShowingSearchResults NOTIFY
                   isShowingSearchResultsChanged)

public:
    // One "LoadToDeck" text per deck, deck 1 first; an entry may be null.
    explicit LibraryControlModel(const QVector<vey::refptr<StringTranslator>>& loadList,
                                 QObject* parent = nullptr);
    // Defined out of line because std::unique_ptr<QTimer> needs the complete QTimer type where it
    // is destroyed, and here QTimer is only declared.
    ~LibraryControlModel() override;

    int deckIndex() const { return m_deckIndex; }
    void setDeckIndex(int index);
    // Derived from two members, so a change of either can flip it. Leaving the field with "ab" in
    // it keeps this true through the text; leaving it empty makes it false.
    bool isSearching() const { return m_focused || !m_searchText.isEmpty(); }
    bool isShowingSearchResults() const { return m_showingResults; }
    void setIsShowingSearchResults(bool showing);
    // Not a property or slot, so QML cannot read it; it is for C++ callers.
    bool isSearchPending() const { return bool(m_searchTimer); }

    static constexpr int SearchDelayMs = 300;

signals:
    void deckIndexChanged(int deckIndex);
    void isSearchingChanged(bool isSearching);
    void isShowingSearchResultsChanged(bool isShowingSearchResults);
    void trackLoaded(int deckIndex);

public slots:
    // The request names no deck; the only deck choice this model holds is m_deckIndex.
    void onTrackLoadRequested(const QString& path);
    void onSearchTextChanged(const QString& searchText);
    void onSearchFieldFocusChanged(bool focused);
    void onSearchNow();

private:
    void showResults(bool showing);

    QVector<vey::refptr<StringTranslator>> m_loadList;
    int m_deckIndex = 1;
    QString m_searchText;
    bool m_focused = false;
    bool m_showingResults = false;
    // Its existence is the pending flag: isSearchPending() tests the pointer, not whether the
    // timer runs. A timer that has fired but is still held here counts as pending.
    std::unique_ptr<QTimer> m_searchTimer;
};

// Progress of the library's track analysis and its stop button.
class AnalyzerModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning WRITE setIsRunning NOTIFY isRunningChanged)
    Q_PROPERTY(float progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(
        int tracksToAnalyze READ tracksToAnalyze WRITE setTracksToAnalyze NOTIFY tracksToAnalyzeChanged)
    Q_PROPERTY(int analyzedTracksCount READ analyzedTracksCount WRITE setAnalyzedTracksCount NOTIFY
                   analyzedTracksCountChanged)

public:
    AnalyzerModel(const vey::refptr<TwoStateTranslator>& isRunning,
                  const vey::refptr<NormalizedFloatTranslator>& progress,
                  const vey::refptr<TwoStateTranslator>& stop,
                  const vey::refptr<IntegerTranslator>& tracksToAnalyze,
                  const vey::refptr<IntegerTranslator>& analyzedTracks, QObject* parent = nullptr);
    ~AnalyzerModel() override;

    bool isRunning() const { return m_isRunning; }
    float progress() const { return m_progress; }
    int tracksToAnalyze() const { return m_tracksToAnalyze; }
    int analyzedTracksCount() const { return m_analyzedTracksCount; }
    void setIsRunning(bool running);
    void setProgress(float progress);
    void setTracksToAnalyze(int count);
    void setAnalyzedTracksCount(int count);

signals:
    void isRunningChanged(bool isRunning);
    void progressChanged(float progress);
    void tracksToAnalyzeChanged(int tracksToAnalyze);
    void analyzedTracksCountChanged(int analyzedTracksCount);

public slots:
    void onToggled();

private:
    void refresh();

    vey::refptr<TwoStateTranslator> m_running;
    vey::refptr<NormalizedFloatTranslator> m_progressTranslator;
    vey::refptr<TwoStateTranslator> m_stop;
    vey::refptr<IntegerTranslator> m_toAnalyze;
    vey::refptr<IntegerTranslator> m_analyzed;
    // Last known values, which the getters return in place of asking the translators. They start
    // at "not running, nothing to analyze", which is also what shows as long as nothing has been
    // stored.
    bool m_isRunning = false;
    float m_progress = 0;
    int m_tracksToAnalyze = 0;
    int m_analyzedTracksCount = 0;
};
