// Other DJ programs' library files as their update jobs read them, into a library kept for the
// run: the first byte picks the Rekordbox XML file, the Traktor collection or the iTunes
// library, the rest is the file, with @DIR@ standing for the folder of the tracks. The tag step
// is left out, and files are opened only in the run's own folder.

#include "core/tests/fuzz/FuzzSupport.h"

#include "Librarian/library/Librarian.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "library/import/ThirdPartyUpdateJob.h"
#include "library/tests/ImportFixtures.h"
#include "library/tests/LibraryFileFixtures.h"
#include "network/file/veyFileFactory.h"
#include "translators/MappingTranslators.h"

#include <QTemporaryDir>

#include <memory>

namespace {

// Files are opened only below the run's folder, whatever path the library file names.
class FolderFiles : public veyFileFactory
{
public:
    explicit FolderFiles(QString folder) : m_folder(std::move(folder)) {}
    vey::refptr<veyFile> createFile(const char* path, int options) override
    {
        const QString clean = QDir::cleanPath(QString::fromUtf8(path));
        return clean.startsWith(m_folder + "/") ? veyFileFactory::createFile(path, options) : nullptr;
    }

private:
    QString m_folder;
};

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    seeds.add(QByteArray(1, 0) + libraryfiletest::kRekordboxXml);
    seeds.add(QByteArray(1, 1) + libraryfiletest::kTraktorNml);
    seeds.add(QByteArray(1, 2) + libraryfiletest::kITunesXml);
}

struct Library
{
    Library()
    {
        qputenv("QM25_SYSROOT", root.path().toLocal8Bit());
        music = root.path() + "/media/music";
        QDir(root.path()).mkpath("media/music");
        QDir(root.path()).mkpath("tmp");
        for (const char* name :
             {"one.wav", "five.wav", "seven.wav", "a.wav", "b.wav", "it1.wav", "it2.wav"}) {
            QFile file(music + "/" + name);
            if (file.open(QIODevice::WriteOnly))
                file.write(importtest::silentWav(name[0] == 'b' ? 48000 : 44100));
        }
        library =
            std::make_shared<librarian::Librarian>(nullptr, std::make_shared<FolderFiles>(root.path()), 1);
        library->addDefaultDevice(root.path().toStdString() + "/media/internal/Halcyon Library");
        registerMappingTranslators();
        map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
        map->createProperty(QByteArray("/Client/SupportedFileTypes"),
                            StateValue::fromQStringList({".wav", ".mp3"}), true);
    }

    QTemporaryDir root;
    QString music;
    std::shared_ptr<librarian::Librarian> library;
    vey::refptr<TesselStateMap> map;
};

Library* library = nullptr;

template <class Import> ThreadWeaver::JobInterface::Status import(const QString& path)
{
    ThreadWeaver::JobPointer job(
        new importtest::WithoutMetadata<Import>(library->library, library->map, path));
    job->execute(job, nullptr);
    return job->status();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    library = new Library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int kind = data[0] % 3;
    QByteArray text(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    QString folder = library->music;
    if (kind == 1)
        folder.replace("/", "/:").append("/:");
    text.replace("@DIR@", folder.toUtf8());
    const QString path = library->root.path() + "/library.xml";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return 0;
    file.close();
    ThreadWeaver::JobInterface::Status status = ThreadWeaver::JobInterface::Status_New;
    if (kind == 0)
        status = import <RekordBoxUpdateJob>(path);
    else if (kind == 1)
        status = import <TraktorUpdateJob>(path);
    else
        status = import <ITunesUpdateJobXml>(path);
    qm25fuzz::check(status == ThreadWeaver::JobInterface::Status_Success ||
                        status == ThreadWeaver::JobInterface::Status_Failed,
                    "the update ends in success or failure");
    return 0;
}
