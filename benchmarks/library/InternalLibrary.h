#pragma once

#include "Librarian/library/Librarian.h"
#include "network/file/veyFileFactory.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

namespace bench {

// A scratch system root whose internal drive holds the player's library, opened the way the
// player opens it at start-up. `name` keeps the programs' scratch folders apart; `prepare` runs
// on the library before the drive is added (its filter columns, for one).
struct InternalLibrary
{
    explicit InternalLibrary(const char* name, const std::function<void(librarian::Librarian&)>& prepare = {})
        : dir(QDir::tempPath() + QStringLiteral("/qm25-bench-") + QLatin1String(name) +
              QStringLiteral("-XXXXXX"))
    {
        qputenv("QM25_SYSROOT", dir.path().toLocal8Bit());
        QDir(dir.path()).mkpath("media/internal");
        QDir(dir.path()).mkpath("tmp");
        librarian =
            std::make_shared<librarian::Librarian>(nullptr, std::make_shared<veyFileFactory>(false), 1);
        if (prepare)
            prepare(*librarian);
        root = dir.path().toStdString() + "/media/internal/Halcyon Library";
        librarian->addDefaultDevice(root);
    }

    QTemporaryDir dir;
    std::shared_ptr<librarian::Librarian> librarian;
    std::string root;
};

} // namespace bench
