#pragma once

#include "Librarian/collection/TrackCollection.h"
#include "library/jobs/Job.h"
#include "Librarian/library/DatabaseInterruptor.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace librarian {
class Device;
class Librarian;
class List;
} // namespace librarian

// Fills one track collection in the background from a collection request: what the browser
// shows after a change of list, search text, filter or sort order.
class CollectionJob : public Job
{
public:
    // The collection request. Equal requests ask for the same rows; the collections and the
    // library they name take no part in that.
    struct Settings
    {
        QString searchText;
        std::vector<int> searchColumns;
        librarian::TrackCollection::SortOrder sorting;
        int listKind = 0;
        qint64 listId = -1;
        std::weak_ptr<librarian::Device> device;
        std::shared_ptr<librarian::TrackCollection> sourceCollection;
        std::shared_ptr<librarian::TrackCollection> targetCollection;
        std::weak_ptr<librarian::Librarian> librarian;
        int collectionType = 0;
        int databaseType = 0;
        librarian::TrackCollection::FilterValues filters;
        QStringList listPath;

        // A type, and a database type or a list.
        bool isValid() const { return collectionType != 0 && (databaseType != 0 || listId != -1); }
        bool operator==(const Settings& other) const;
        bool operator!=(const Settings& other) const { return !(*this == other); }
    };

    explicit CollectionJob(const Settings& settings);
    // The words of a search text: split at blanks, empty parts dropped, as UTF-8.
    static std::vector<std::string> searchWords(const QString& text);
    ~CollectionJob() override;

    const Settings& settings() const { return m_settings; }
    // Interrupts the running database work first, then sets the stop flag.
    void requestAbort() override;

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    // The list a request names when its collection has none yet: a list by its library-wide
    // id, or a crate by its path on the request's drive.
    std::shared_ptr<librarian::List> requestedList(librarian::Librarian& library) const;

    Settings m_settings;
    librarian::DatabaseInterruptor m_interruptor;
};

uint qHash(const CollectionJob::Settings& settings, uint seed = 0);

Q_DECLARE_METATYPE(CollectionJob::Settings)
