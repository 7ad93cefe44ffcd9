#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <vector>

class AbstractListsController;
class LibrarianController;

// Players remember the current row of every list the user opened and put the cursor back
// there on return. The key is the library controller's selected list path.
class IndexRestorer : public QObject
{
public:
    explicit IndexRestorer(LibrarianController* libraryController);

    // The current list's row is kept under the selected list path (the user is leaving it).
    void storeCurrentIndex();
    // From the end of the library controller's set-up: the row is kept whenever the user is
    // about to select another list in a list tree, the file browser or a streaming view.
    void watchListControllers();
    // Moving around inside the hot list and the streaming views keeps the rows stored for
    // the other lists.
    void onSelectedListPathChanged(const QString& from, const QString& to);
    void onCurrentCollectionControllerAboutToChange(QObject* from, QObject* to);
    // An emptied list restores again when it refills.
    void forgetKeyWhenEmpty();
    // A list without a usable current row gets its remembered row back, once per path.
    void restoreIndex();
    // Another device: every list starts again at its top.
    void clear();

    int storedRow(const QString& key) const { return m_rows.value(key, -1); }

private:
    void storeIndex(const QString& key, QObject* controller);
    std::vector<AbstractListsController*> listControllers() const;
    void watch(AbstractListsController* lists);
    void onStreamingProvidersChanged();

    // Off while the hot list or a streaming view is shown.
    bool m_watching = false;

    QString m_lastRestoredKey;
    QMap<QString, int> m_rows;
    LibrarianController* m_libraryController;
};
