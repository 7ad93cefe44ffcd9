#include "gui/models/LibraryControlModel.h"

#include "translators/IntegerTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/TwoStateTranslator.h"

#include "core/statetree/StringTranslator.h"

#include <QTimer>

LibraryControlModel::LibraryControlModel(const QVector<vey::refptr<StringTranslator>>& loadList,
                                         QObject* parent)
    : QObject(parent), m_loadList(loadList)
{
}

LibraryControlModel::~LibraryControlModel() = default;

void LibraryControlModel::setDeckIndex(int index)
{
    if (index == m_deckIndex)
        return;
    m_deckIndex = index;
    emit deckIndexChanged(m_deckIndex);
}

void LibraryControlModel::setIsShowingSearchResults(bool showing)
{
    if (showing == m_showingResults)
        return;
    m_showingResults = showing;
    emit isShowingSearchResultsChanged(m_showingResults);
}

void LibraryControlModel::showResults(bool showing)
{
    m_showingResults = showing;
    emit isShowingSearchResultsChanged(showing);
}

void LibraryControlModel::onTrackLoadRequested(const QString& path)
{
    if (m_deckIndex < 1 || m_deckIndex > m_loadList.size())
        return;
    if (StringTranslator* load = m_loadList.at(m_deckIndex - 1).get())
        load->setStringValue(path);
    emit trackLoaded(m_deckIndex);
}

void LibraryControlModel::onSearchTextChanged(const QString& searchText)
{
    m_searchText = searchText;
    if (isSearching()) {
        emit isSearchingChanged(true);
        if (m_searchText.size() > 1) {
            if (!m_searchTimer) {
                m_searchTimer = std::make_unique<QTimer>();
                m_searchTimer->setSingleShot(true);
                // A coarse timer may fire up to 5 % early: the pause is the user's to end.
                m_searchTimer->setTimerType(Qt::PreciseTimer);
                connect(m_searchTimer.get(), &QTimer::timeout, this, &LibraryControlModel::onSearchNow);
            }
            m_searchTimer->start(SearchDelayMs);
            return;
        }
    } else {
        emit isSearchingChanged(false);
    }
    // Too short to search: whatever was pending is dropped and the results go.
    m_searchTimer.reset();
    showResults(false);
}

void LibraryControlModel::onSearchFieldFocusChanged(bool focused)
{
    m_focused = focused;
    if (isSearching()) {
        emit isSearchingChanged(true);
        return;
    }
    emit isSearchingChanged(false);
    onSearchNow();
}

void LibraryControlModel::onSearchNow()
{
    // The timer may be the caller: it goes once control is back in the event loop.
    if (m_searchTimer)
        m_searchTimer.release()->deleteLater();
    showResults(true);
}

AnalyzerModel::AnalyzerModel(const vey::refptr<TwoStateTranslator>& isRunning,
                             const vey::refptr<NormalizedFloatTranslator>& progress,
                             const vey::refptr<TwoStateTranslator>& stop,
                             const vey::refptr<IntegerTranslator>& tracksToAnalyze,
                             const vey::refptr<IntegerTranslator>& analyzedTracks, QObject* parent)
    : QObject(parent), m_running(isRunning), m_progressTranslator(progress), m_stop(stop),
      m_toAnalyze(tracksToAnalyze), m_analyzed(analyzedTracks)
{
    for (Translator* t : std::initializer_list<Translator*>{m_running.get(), m_progressTranslator.get(),
                                                            m_toAnalyze.get(), m_analyzed.get()})
        if (t)
            connect(t, &Translator::stateChanged, this, &AnalyzerModel::refresh);
}

AnalyzerModel::~AnalyzerModel() = default;

void AnalyzerModel::refresh()
{
    setIsRunning(m_running && m_running->state());
    setProgress(m_progressTranslator ? m_progressTranslator->value() : 0.0f);
    // Counts, not positions in the properties' ranges: a position truncates to 0 or 1.
    setTracksToAnalyze(m_toAnalyze ? m_toAnalyze->getUnnormalized() : 0);
    setAnalyzedTracksCount(m_analyzed ? m_analyzed->getUnnormalized() : 0);
}

void AnalyzerModel::onToggled()
{
    if (m_stop)
        m_stop->toggle(!m_stop->state());
}

void AnalyzerModel::setIsRunning(bool running)
{
    if (running == m_isRunning)
        return;
    m_isRunning = running;
    emit isRunningChanged(running);
}

void AnalyzerModel::setProgress(float progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit progressChanged(progress);
}

void AnalyzerModel::setTracksToAnalyze(int count)
{
    if (count == m_tracksToAnalyze)
        return;
    m_tracksToAnalyze = count;
    emit tracksToAnalyzeChanged(count);
}

void AnalyzerModel::setAnalyzedTracksCount(int count)
{
    if (count == m_analyzedTracksCount)
        return;
    m_analyzedTracksCount = count;
    emit analyzedTracksCountChanged(count);
}
