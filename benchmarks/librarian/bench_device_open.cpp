// Opening the databases of a drive that is already at the current schema, the start-up path:
// the library's createDatabasesForDevice against opening the same files with plain SQLite and
// reading their information row.
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"

#include "network/file/veyFileFactory.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <variant>

namespace {

// A drive below a temporary system root, with its databases made once in the constructor, so that
// both benchmarks open files that already exist.
struct Drive
{
    Drive()
    {
        // Set before the first Librarian is made, so the drive's path lies below the root in
        // force.
        qputenv("QM25_SYSROOT", dir.path().toLocal8Bit());
        root = dir.path().toStdString() + "/media/usb1";
        QDir().mkpath(QString::fromStdString(root));
        auto made = makeLibrarian();
        // The flag is true here, where the files are still to be made, and false in the timed call
        // that opens them.
        made->createDatabasesForDevice(made->addDevice(root, 0), "Halcyon Library", true,
                                       librarian::DatabaseInterruptor(), {});
        // Listed after the databases exist; entryList gives bare names, so the folder is put back
        // in front for SQLite.
        for (const QString& name : QDir(QString::fromStdString(root + "/Halcyon Library"))
                                       .entryList({QStringLiteral("*.db")}, QDir::Files))
            files.push_back(root + "/Halcyon Library/" + name.toStdString());
    }
    static std::shared_ptr<librarian::Librarian> makeLibrarian()
    {
        return std::make_shared<librarian::Librarian>(
            [](librarian::LoggingObject::Level, const std::string&, const std::string&) {},
            std::make_shared<veyFileFactory>(false), 1);
    }

    // Declared first and so destroyed last, which removes the directory with the files in it.
    QTemporaryDir dir;
    std::string root;
    std::vector<std::string> files;
};

Drive& drive()
{
    static Drive instance;
    return instance;
}

// A new Librarian per iteration, so no database object of the previous one is reused. Making and
// destroying it is part of the time.
void BM_OpenDeviceDatabases_Librarian(benchmark::State& state)
{
    Drive& d = drive();
    for (auto _ : state) {
        auto library = Drive::makeLibrarian();
        const auto result = library->createDatabasesForDevice(
            library->addDevice(d.root, 0), "Halcyon Library", false, librarian::DatabaseInterruptor(), {});
        // The result is a variant; any alternative other than a database means the open failed,
        // and the figure would be worthless.
        if (!std::holds_alternative<std::shared_ptr<librarian::Database>>(result))
            state.SkipWithError("the drive's databases did not open");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_OpenDeviceDatabases_Librarian)->Unit(benchmark::kMillisecond);

void BM_OpenDeviceDatabases_Sqlite(benchmark::State& state)
{
    Drive& d = drive();
    for (auto _ : state) {
        for (const std::string& file : d.files) {
            sqlite3* db = nullptr;
            sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
            // sqlite3_open_v2 alone hardly touches the file. This query makes SQLite read the
            // header and schema, which is what opening really costs.
            sqlite3_exec(db, "SELECT * FROM Information", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
    }
    state.counters["files"] = double(d.files.size());
}
BENCHMARK(BM_OpenDeviceDatabases_Sqlite)->Unit(benchmark::kMillisecond);

} // namespace
