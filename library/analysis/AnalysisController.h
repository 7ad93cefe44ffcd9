/*
 * Joins the state tree to the analysis queue. Changes to properties come in through stateChanged,
 * while the private slots take the queue's side: start, finish, stop and progress of a track,
 * progress and end of the whole run. The queue object and the QThread are both held here, so their
 * lifetime follows the controller's. The list of paths under analysis has its own mutex because it
 * is read from other threads; the other members have no lock and belong to the controller's own
 * thread.
 */
#pragma once

#include "library/analysis/AnalysisQueue.h"
#include "engine/root/TesselTimer.h"
#include "core/statetree/StateNode.h"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <ThreadWeaver/JobInterface>

#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

class ITrackDataFactory;
class JobController;
class StateMap;

namespace librarian {
class Librarian;
}

// The state-tree face of track analysis: the node "/Client/Librarian/Analyzer" with its
// commands and status, the analysis queue and its thread. Lives on the main thread.
class AnalysisController : public QObject, public StateNode
{
    Q_OBJECT

public:
    AnalysisController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                       const vey::refptr<ITrackDataFactory>& trackDataFactory,
                       const std::shared_ptr<librarian::Librarian>& librarian,
                       const vey::refptr<TesselTimer>& timer, int maxTracksInProgress,
                       QPointer<JobController> jobController);
    ~AnalysisController() override;

    // The installed memory in GiB, rounded, at least 1: how many tracks are analysed at once.
    static int defaultMaxTracksInProgress();

    const vey::refptr<AnalysisQueue>& queue() const { return m_queue; }

    // The paths of the tracks whose analysis has started and not yet ended, as the queue
    // reported them. Read from any thread (the ejection asks from its job).
    QStringList tracksInAnalysis() const;

    void stateChanged(Property* property) override;

signals:
    void updateTrack(QString pathOfFile, double bpm);

private slots:
    void onTracksToAnalyzeChanged();
    void onTrackAnalysisStarted(QString trackName);
    void onTrackAnalysisFinished(QString trackName);
    void onTrackAnalysisStopped(QString trackName);
    void onTrackAnalysisProgress(QString trackName, double progress);
    void onAnalysisProgress(double progress);
    void onAnalysisFinished();

private:
    void handle(Property* property);
    void onTempoRangeChanged(bool minMoved);
    void onBpmRangeChanged();
    void onHoldButton(int button);
    void onDeckUnloaded(int deck);
    void tempoStep(int button);
    void refreshAnalyzerState(const QString& trackName);
    void forgetTrackInAnalysis(const QString& trackName);
    void setCount(const vey::refptr<Property>& property, int value);
    void setRunning(bool running);

    // The values index m_holdButtons, m_repeaters and m_held alike, so one button has the same
    // place in all three arrays. HoldButtonCount is their size and must stay last: a button added
    // after it would index past the end.
    enum HoldButton
    {
        MinIncrease,
        MinDecrease,
        MaxIncrease,
        MaxDecrease,
        HoldButtonCount
    };

    vey::refptr<Property> m_minTempo;
    vey::refptr<Property> m_maxTempo;
    vey::refptr<Property> m_keyDetection;
    vey::refptr<Property> m_importKeys;
    vey::refptr<Property> m_holdButtons[HoldButtonCount];
    vey::refptr<Property> m_addTracks;
    vey::refptr<Property> m_removeTracks;
    vey::refptr<Property> m_selectedCollection;
    vey::refptr<Property> m_analyzeUnanalyzed;
    vey::refptr<Property> m_stopAnalysis;
    vey::refptr<Property> m_analyzedTrackName;
    vey::refptr<Property> m_overallProgress;
    vey::refptr<Property> m_isRunning;
    vey::refptr<Property> m_tracksToAnalyze;
    vey::refptr<Property> m_analyzedTracksCount;
    vey::refptr<Property> m_tracksInProgress;
    vey::refptr<Property> m_remainingTime;
    vey::refptr<Property> m_bpmRange;
    std::vector<vey::refptr<Property>> m_deckUnload;
    std::vector<vey::refptr<Property>> m_deckTrackName;

    // Turns null by itself when the JobController is destroyed, so it has to be tested before each
    // use.
    QPointer<JobController> m_jobController;
    vey::refptr<ITrackDataFactory> m_trackDataFactory;
    std::shared_ptr<librarian::Librarian> m_librarian;
    vey::refptr<TesselTimer> m_timer;
    std::unique_ptr<Tessel::Utils::TimedRepeater> m_repeaters[HoldButtonCount];
    bool m_held[HoldButtonCount] = {};
    bool m_attaching = false;
    vey::refptr<AnalysisQueue> m_queue;
    // Destroying a QThread that still runs aborts the program. Members are destroyed in reverse
    // order, this one before m_queue, so the thread must have ended by the time the destructor's
    // body is done.
    QThread m_thread;
    int m_deckCount = 0;
    double m_tempoMinLimit = 0.0;
    double m_tempoMaxLimit = 0.0;
    QVector<int64_t> m_lastRemoved;
    // Guards m_tracksInAnalysis. It is mutable because tracksInAnalysis() is const and still has
    // to lock it.
    mutable std::mutex m_tracksInAnalysisLock;
    QStringList m_tracksInAnalysis;
};
