// Stand-in for the offline analyser program. It is started with the manager's port (then
// optionally "-discoPort" and a value), connects to 127.0.0.1 on that port, answers each
// StartAnalysis and ends on Quit.
//
// Replies come from a script (the file named by QM25_ANALYZER_SCRIPT): line k holds the actions
// for the k-th analysis of this process (the last line repeats), separated by spaces:
//   started | progress:<f> | beat:<n> | track:<n> | overview:<n> | hires:<n> (a chunk of n bytes)
//   finished:<bpm> | error | stopped | wait (until StopAnalysis, then AnalysisStopped)
//   delay:<ms> | crash (exit at once) | silent (nothing more) | echo (print the path)
// A first line "crash-on-connect" ends the process right after it connected.
// Without a script the file is analysed: tempo and beat grid (from the onsets), track data
// (no key: reported as unknown), overview and high-resolution waveforms. A file with no beat
// to find finishes with a tempo of 0 and a grid flagged as not found.

#include "platform/offlineanalyzer/TrackAnalysis.h"
#include "library/analysis/OfflineAnalysisProtocol.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace proto = veyOfflineAnalysisProtocol;

namespace {

class Analyzer : public QObject
{
public:
    Analyzer(quint16 port, QStringList script) : m_script(std::move(script))
    {
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(&m_socket, &QTcpSocket::disconnected, qApp, [] { QCoreApplication::exit(0); });
        connect(&m_socket, &QTcpSocket::connected, this, [this] {
            if (!m_script.isEmpty() && m_script.first().trimmed() == QLatin1String("crash-on-connect"))
                std::_Exit(3);
        });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        if (!m_socket.waitForConnected(10000)) {
            std::fprintf(stderr, "could not connect to port %u\n", unsigned(port));
            std::exit(1);
        }
    }

private:
    void send(int32_t id, const QByteArray& payload = {}) { proto::sendMessage(&m_socket, 0, id, payload); }

    void onReadyRead()
    {
        for (;;) {
            const proto::Command command = proto::nextCommand(&m_socket);
            if (command.commandId == 0)
                return;
            if (command.commandId == proto::Quit) {
                m_socket.flush();
                QCoreApplication::exit(0);
                return;
            }
            if (command.commandId == proto::StopAnalysis) {
                if (m_running) {
                    m_actions.clear();
                    m_analysis.reset();
                    m_running = false;
                    send(proto::AnalysisStopped);
                }
                continue;
            }
            if (command.commandId == proto::StartAnalysis &&
                command.payload.size() >= AnalysisParameters::Size) {
                m_path = QString::fromUtf8(command.payload.mid(AnalysisParameters::Size));
                m_parameters.fromBytes(command.payload);
                startAnalysis();
            }
        }
    }

    void startAnalysis()
    {
        const QStringList lines = scriptLines();
        m_running = true;
        if (lines.isEmpty()) {
            analyse();
            return;
        }
        const QString line = lines.at(std::min(m_analysisCount, int(lines.size()) - 1));
        ++m_analysisCount;
        m_actions = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        runActions();
    }

    void analyse()
    {
        send(proto::AnalysisStarted);
        m_analysis = std::make_unique<TrackAnalysis>(m_path, m_parameters);
        if (!m_analysis->open()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(m_path));
            m_analysis.reset();
            m_running = false;
            send(proto::AnalysisError);
            return;
        }
        QTimer::singleShot(0, this, [this] { analyseStep(); });
    }

    void analyseStep()
    {
        if (!m_analysis)
            return; // stopped
        if (m_analysis->step(256)) {
            QByteArray bytes(4, '\0');
            qToLittleEndian<float>(m_analysis->progress(), bytes.data());
            send(proto::AnalysisProgress, bytes);
            QTimer::singleShot(0, this, [this] { analyseStep(); });
            return;
        }
        const std::unique_ptr<TrackAnalysis> analysis = std::move(m_analysis);
        m_running = false;
        // A track without a beat (a held tone, a spoken word) is analysed all the same: its
        // levels and waveforms are real. Its grid says that no beat was found, its tempo is 0.
        if (analysis->bpm() <= 0.0)
            std::fprintf(stderr, "no tempo found in %s\n", qPrintable(m_path));
        send(proto::BeatDataChunk, analysis->beatGridChunk());
        send(proto::TrackDataChunk, analysis->trackDataChunk());
        send(proto::OverviewWaveChunk, analysis->overviewWaveChunk());
        send(proto::HighResolutionWaveChunk, analysis->highResolutionWaveChunk());
        QByteArray bpm(8, '\0');
        qToLittleEndian<double>(analysis->bpm(), bpm.data());
        send(proto::AnalysisFinished, bpm);
    }

    QStringList scriptLines() const
    {
        QStringList lines;
        for (const QString& l : m_script) {
            if (!l.trimmed().isEmpty() && l.trimmed() != QLatin1String("crash-on-connect"))
                lines << l.trimmed();
        }
        return lines;
    }

    void runActions()
    {
        while (m_running && !m_actions.isEmpty()) {
            const QString action = m_actions.takeFirst();
            const QString name = action.section(QLatin1Char(':'), 0, 0);
            const QString value = action.section(QLatin1Char(':'), 1);
            if (name == QLatin1String("started")) {
                send(proto::AnalysisStarted);
            } else if (name == QLatin1String("progress")) {
                QByteArray bytes(4, '\0');
                qToLittleEndian<float>(value.toFloat(), bytes.data());
                send(proto::AnalysisProgress, bytes);
            } else if (name == QLatin1String("beat") || name == QLatin1String("track") ||
                       name == QLatin1String("overview") || name == QLatin1String("hires")) {
                const int id = name == QLatin1String("beat")       ? proto::BeatDataChunk
                               : name == QLatin1String("track")    ? proto::TrackDataChunk
                               : name == QLatin1String("overview") ? proto::OverviewWaveChunk
                                                                   : proto::HighResolutionWaveChunk;
                send(id, QByteArray(value.toInt(), char('a' + id)));
            } else if (name == QLatin1String("finished")) {
                QByteArray bytes(8, '\0');
                qToLittleEndian<double>(value.toDouble(), bytes.data());
                send(proto::AnalysisFinished, bytes);
                m_running = false;
            } else if (name == QLatin1String("error")) {
                send(proto::AnalysisError);
                m_running = false;
            } else if (name == QLatin1String("stopped")) {
                send(proto::AnalysisStopped);
                m_running = false;
            } else if (name == QLatin1String("wait") || name == QLatin1String("silent")) {
                return; // a StopAnalysis ends a waiting analysis; a silent one never ends
            } else if (name == QLatin1String("delay")) {
                QTimer::singleShot(value.toInt(), this, [this] { runActions(); });
                return;
            } else if (name == QLatin1String("crash")) {
                m_socket.flush();
                std::_Exit(3);
            } else if (name == QLatin1String("echo")) {
                std::printf("analysing %s\n", qPrintable(m_path));
                std::fflush(stdout);
            }
        }
    }

    QTcpSocket m_socket;
    QStringList m_script;
    QStringList m_actions;
    QString m_path;
    AnalysisParameters m_parameters;
    std::unique_ptr<TrackAnalysis> m_analysis;
    int m_analysisCount = 0;
    bool m_running = false;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    std::printf("started with arguments: %s\n", qPrintable(arguments.join(QLatin1Char(' '))));
    std::fflush(stdout);
    bool ok = false;
    const quint16 port = arguments.isEmpty() ? 0 : arguments.first().toUShort(&ok);
    if (!ok || port == 0) {
        std::fprintf(stderr, "usage: OfflineAnalyzer <port> [-discoPort <port>]\n");
        return 2;
    }
    QStringList script;
    const QByteArray scriptPath = qgetenv("QM25_ANALYZER_SCRIPT");
    if (!scriptPath.isEmpty()) {
        QFile file(QString::fromLocal8Bit(scriptPath));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            script = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    }
    Analyzer analyzer(port, script);
    return app.exec();
}
