/*
 * Answers in two steps: setPath puts in a provisional true and starts a pool job, whose result
 * later corrects it through a future watcher. An empty path starts no job and gives false at once.
 */
#include "gui/scriptroot/TesselHasSubDirTester.h"

#include <QDirIterator>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

TesselHasSubDirTester::Result checkFolder(const QString& path)
{
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot);
    // The first sub-folder found settles it, so the rest of the folder is not read.
    return {path, it.hasNext()};
}

} // namespace

TesselHasSubDirTester::TesselHasSubDirTester(QObject* parent) : QObject(parent) {}

TesselHasSubDirTester::~TesselHasSubDirTester()
{
    m_check.cancel();
}

void TesselHasSubDirTester::setPath(const QString& path)
{
    if (path == m_path)
        return;
    // Cancelling does not interrupt a look that is already running; it marks the future so that
    // the finished handler skips its result.
    m_check.cancel();
    m_path = path;
    if (!path.isEmpty()) {
        setHasSubDir(true);
        m_check = QtConcurrent::run(checkFolder, path);
        // The watcher outlives a tester that goes first; the guard then drops the result.
        auto* watcher = new QFutureWatcher<Result>();
        QPointer<TesselHasSubDirTester> self(this);
        connect(watcher, &QFutureWatcher<Result>::finished, watcher, [watcher, self] {
            if (self && !watcher->isCanceled())
                self->onSubDirCheckDone(watcher->result());
            watcher->deleteLater();
        });
        watcher->setFuture(m_check);
    } else {
        setHasSubDir(false);
    }
    emit pathChanged(path);
}

void TesselHasSubDirTester::setHasSubDir(bool hasSubDir)
{
    if (hasSubDir == m_hasSubDir)
        return;
    m_hasSubDir = hasSubDir;
    emit hasSubDirChanged(hasSubDir);
}

void TesselHasSubDirTester::onSubDirCheckDone(const TesselHasSubDirTester::Result& result)
{
    // After a change from A to B, a late result for A still carries path A and cannot overwrite
    // B's answer.
    if (result.path == m_path)
        setHasSubDir(result.hasSubDir);
}
