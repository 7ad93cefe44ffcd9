#pragma once

#include "library/jobs/LibrarianJob.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>
#include <variant>

class veyFileFactory;

// Writes one edited metadata field, with one value, to library tracks (by universal id, into
// the database) and to audio files (by path, into their tags). Failed targets of either kind
// make the job end Failed.
class MetaDataUpdateJob : public LibrarianJob
{
public:
    // A file path, or a universal track id.
    using Track = std::variant<QString, qint64>;

    MetaDataUpdateJob(std::shared_ptr<veyFileFactory> fileFactory,
                      const std::shared_ptr<librarian::Librarian>& librarian, QList<Track> tracks,
                      int metaDataField, QVariant value);

    void work(const ThreadWeaver::JobPointer& self) override;

    // The tag field that a track role is written to in files; 0 for roles without one.
    static int tagFieldOfRole(int role);
    // Writes the tag field into the file; false when the file cannot be opened, locked or
    // saved, has no tag for the field, or the value does not convert. Fields without a tag
    // counterpart write nothing and succeed.
    static bool updateFile(const std::shared_ptr<veyFileFactory>& fileFactory, const QString& path, int field,
                           const QVariant& value);

private:
    // 0 on success, else the failure's code.
    int updateTrack(qint64 universalId);

    std::shared_ptr<veyFileFactory> m_fileFactory;
    QList<Track> m_tracks;
    int m_metaDataField;
    QVariant m_value;
};

Q_DECLARE_METATYPE(MetaDataUpdateJob::Track)
