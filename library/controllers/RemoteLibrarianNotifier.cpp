#include "library/controllers/RemoteLibrarianNotifier.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/Translator.h"
#include "library/controllers/RemoteLibrarianObserver.h"

RemoteLibrarianNotifier::RemoteLibrarianNotifier(std::shared_ptr<RemoteLibrarianObserver> observer,
                                                 std::shared_ptr<librarian::Librarian> librarian,
                                                 const vey::refptr<StateMap>& stateMap)
    : m_observer(std::move(observer)), m_librarian(std::move(librarian))
{
    if (stateMap)
        m_sendProperty = stateMap->findProperty("/Client/Broadcast/Send");
    if (m_librarian && m_librarian->notifier()) {
        m_librarian->notifier()->subscribe<librarian::TrackNotification::Changed>(
            this, &RemoteLibrarianNotifier::onTrackChanged);
        m_librarian->notifier()->subscribe<librarian::ListNotification::TitleChanged>(
            this, &RemoteLibrarianNotifier::onListTitleChanged);
    }
}

RemoteLibrarianNotifier::~RemoteLibrarianNotifier()
{
    unsubscribeAll();
}

QString RemoteLibrarianNotifier::trackChangedMessage(const QString& databaseUuid, long long trackId)
{
    return QStringLiteral("{ \"engine.track.changed\": { \"databaseUuid\" : \"%1\", \"trackId\" : \"%2\" } }")
        .arg(databaseUuid)
        .arg(trackId);
}

QString RemoteLibrarianNotifier::listTitleChangedMessage(const QString& databaseUuid, long long listId,
                                                         int listType)
{
    return QStringLiteral(
               "{ \"engine.list.title.changed\": { \"databaseUuid\" : \"%1\", \"listId\" : \"%2\", "
               "\"listType\" : \"%3\" } }")
        .arg(databaseUuid)
        .arg(listId)
        .arg(listType);
}

void RemoteLibrarianNotifier::send(const QString& text)
{
    if (const vey::refptr<Translator> translator = translatorOf(m_sendProperty.get()))
        translator->setStringValue(text);
}

void RemoteLibrarianNotifier::onTrackChanged(const librarian::TrackNotification::Changed& notification)
{
    if (notification.remoteChange || !translatorOf(m_sendProperty.get()))
        return;
    std::shared_ptr<librarian::Track> held;
    const librarian::Track* track = notification.track;
    if (!track && m_librarian) {
        held = m_librarian->track(notification.id);
        track = held.get();
    }
    if (!track)
        return;
    const std::shared_ptr<librarian::Database> database = track->database();
    const std::shared_ptr<librarian::UniqueDatabaseConnection> connection =
        database ? database->connection() : nullptr;
    if (!connection)
        return;
    QString uuid = QString::fromStdString(connection->uuid());
    long long trackId = track->m_id.value();
    // A reference is announced as the track of the database it names.
    if (track->m_isExternalTrack.value()) {
        uuid = QString::fromStdString(track->m_uuidOfExternalDatabase.value());
        trackId = track->m_idTrackInExternalDatabase.value();
    }
    send(trackChangedMessage(uuid, trackId));
}

void RemoteLibrarianNotifier::onListTitleChanged(
    const librarian::ListNotification::TitleChanged& notification)
{
    if (notification.remoteChange || !notification.list)
        return;
    const std::shared_ptr<librarian::Database> database = notification.list->database();
    const std::shared_ptr<librarian::UniqueDatabaseConnection> connection =
        database ? database->connection() : nullptr;
    if (!connection)
        return;
    send(listTitleChangedMessage(QString::fromStdString(connection->uuid()), notification.list->m_id.value(),
                                 notification.list->m_type.value()));
}
