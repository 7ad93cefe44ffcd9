// The question before a drive's database is upgraded: asked through the GUI's two properties,
// answered by the GUI writing 2 or 0, with no event loop run inside the asking call; a player
// upgrades without asking, and only an older database is asked about.
#include "library/tests/DriveEjectionFixture.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/Information.h"
#include "Librarian/tests/OldLibraryFixture.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/tests/TestSupport.h"
#include "library/controllers/DriveMigrationQuestion.h"
#include "library/jobs/MigrateDatabaseJob.h"
#include "translators/IntegerTranslator.h"

#include <QStorageInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using drivetest::DriveEjectionTest;
using qm25test::waitUntil;

namespace {

// Plays the GUI's part: it registers the two properties a question goes through, and
// answerWhenAsked stands in for the user. The tests see 1 in the dialog property while a question
// is open, and write 2 to upgrade or 0 to decline.
class DriveMigration : public DriveEjectionTest
{
protected:
    void SetUp() override
    {
        DriveEjectionTest::SetUp();
        // Both properties are put into the map before a test raises a question. The helpers below
        // look them up again on each call, so they keep no pointer to a translator.
        map->createProperty(QByteArray("/GUI/ShowDriveMigrationDialog"), StateValue::makeInteger(0, 2), true);
        map->createProperty(QByteArray("/GUI/DriveMigrationDialogDriveName"), StateValue::makeEmptyString(),
                            true);
    }
    vey::refptr<IntegerTranslator> dialog() const
    {
        return translatorCast<IntegerTranslator>(
            map->findProperty(QByteArray("/GUI/ShowDriveMigrationDialog")));
    }
    QString driveName() const
    {
        auto name = translatorCast<StringTranslator>(
            map->findProperty(QByteArray("/GUI/DriveMigrationDialogDriveName")));
        // A volume can have an empty name, so a missing property gets a text of its own and cannot
        // be taken for one.
        return name ? name->string() : QStringLiteral("<none>");
    }
    // The GUI answers once the question shows, on this (the GUI) thread.
    bool answerWhenAsked(int answer)
    {
        // The wait for 1 has to come first. The property rests at 0, so a 0 written too early
        // would change nothing, and the question opening afterwards would stay unanswered. A false
        // return lets the caller stop its test with an assertion.
        if (!waitUntil([&] { return dialog()->getUnnormalized() == 1; }))
            return false;
        dialog()->setUnnormalized(answer);
        return true;
    }
};

} // namespace

TEST_F(DriveMigration, AJobsQuestionWaitsForTheGuisAnswerAndLeavesThePropertyAtZero)
{
    // The helpers use the result of dialog() without a check, so a missing property has to end the
    // test here.
    ASSERT_TRUE(dialog());
    const std::string drive = usb1.toStdString() + "/Halcyon Library";
    // Each pair is the GUI's answer and the value the job gets back. The second round also shows
    // that a finished question leaves the way free for the next.
    for (const auto& [answer, upgrade] : std::vector<std::pair<int, bool>>{{0, false}, {2, true}}) {
        // The question comes from a job thread, as the Librarian asks while it opens a drive.
        std::future<bool> asked =
            std::async(std::launch::async, [&] { return controller->confirmDriveMigration(drive); });
        // A future from std::async waits for its thread when it is destroyed, so the path captured
        // by reference outlives the job even if this assertion leaves the loop.
        ASSERT_TRUE(answerWhenAsked(answer)) << answer;
        // Asking with a wait of zero only looks at the state. A plain get() would block the thread
        // that plays the GUI until the job ended.
        ASSERT_TRUE(
            waitUntil([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(asked.get(), upgrade) << answer;
        // After the answer 2 the property has to return to 0 without the GUI's help. Otherwise the
        // next question would seem to be open before it was asked.
        EXPECT_EQ(dialog()->getUnnormalized(), 0) << answer;
        // The question is given a library folder, but the name shown is that of the volume holding
        // it. The expected name is worked out at run time because it differs between machines.
        EXPECT_EQ(driveName(), QStorageInfo(QString::fromStdString(drive)).name());
    }
}

// Here confirm() runs on the thread that has to write the answer, so waiting inside it would keep
// the answer from coming. It returns false for "not now", and a later yes reaches the callback
// given to the constructor.
TEST_F(DriveMigration, OnTheGuiThreadTheQuestionNeverWaitsAndAnUpgradeAnswerUpgradesLater)
{
    std::vector<QString> accepted;
    // The list is declared before the question that refers to it, so it is still there for as long
    // as the callback can run.
    DriveMigrationQuestion question(map.get(), [&](const QString& path) { accepted.push_back(path); });
    // Nothing waits: the call answers at once and leaves the question open.
    EXPECT_FALSE(question.confirm(QStringLiteral("/media/Old/Halcyon Library"), QStringLiteral("Old")));
    // The value 1 tells this false apart from a refusal: the question is still on show after the
    // call has returned.
    EXPECT_EQ(dialog()->getUnnormalized(), 1);
    EXPECT_EQ(driveName(), QStringLiteral("Old"));
    // A second drive meanwhile is not asked about.
    EXPECT_FALSE(question.confirm(QStringLiteral("/media/Other/Halcyon Library"), QStringLiteral("Other")));
    // The name has to stay with the first drive, since the answer written next is applied to that
    // one.
    EXPECT_EQ(driveName(), QStringLiteral("Old"));

    // The checks below follow without a wait, so both the return to 0 and the callback have to
    // happen inside this write.
    dialog()->setUnnormalized(2);
    EXPECT_EQ(dialog()->getUnnormalized(), 0);
    // Exactly one path is expected. The second drive was turned away, not queued behind the first.
    EXPECT_EQ(accepted, std::vector<QString>{QStringLiteral("/media/Old/Halcyon Library")});

    // Declined: nothing is upgraded.
    EXPECT_FALSE(question.confirm(QStringLiteral("/media/Old/Halcyon Library"), QStringLiteral("Old")));
    dialog()->setUnnormalized(0);
    // The one entry comes from the earlier yes, so an unchanged count means that the refusal did
    // not reach the callback.
    EXPECT_EQ(accepted.size(), 1u);
}

TEST_F(DriveMigration, WithoutTheGuiOrOnceClosedEveryUpgradeIsDeclined)
{
    // Without a map there is no property to show the question in. It is asked from another thread
    // because that is where confirm() would otherwise wait for an answer.
    DriveMigrationQuestion unbound(nullptr, {});
    std::future<bool> unanswered =
        std::async(std::launch::async, [&] { return unbound.confirm("/media/x", "x"); });
    // Nobody writes an answer here, so the future becoming ready shows that confirm() gave up by
    // itself.
    ASSERT_TRUE(
        waitUntil([&] { return unanswered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_FALSE(unanswered.get());

    // A job waiting while the controller goes is let go, declined.
    DriveMigrationQuestion question(map.get(), {});
    std::future<bool> asked =
        std::async(std::launch::async, [&] { return question.confirm("/media/x", "x"); });
    // The job has to be waiting already when close() is called. If close() came first, the test
    // would cover only a question asked after closing, which the last line checks.
    ASSERT_TRUE(waitUntil([&] { return dialog()->getUnnormalized() == 1; }));
    question.close();
    // This thread handles no events while it blocks here, so close() itself has to release the
    // job.
    EXPECT_EQ(asked.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(asked.get());
    // Closing is final: a later question is declined on the GUI thread as well, for another drive
    // too.
    EXPECT_FALSE(question.confirm("/media/y", "y"));
}

TEST_F(DriveMigration, OnlyAnOlderDatabaseIsAskedAbout)
{
    // A drive whose library is current (made now) opens without a question.
    const QString root = QString::fromStdString(media("fresh"));
    // The folder starts empty, so the library made in it below has the current schema.
    QDir().mkpath(root);
    const auto device = m_librarian->addDevice(root.toStdString(), 1);
    ASSERT_NE(device, nullptr);
    // The counter is atomic so that the callback may run on another thread than the one reading
    // it.
    std::atomic<int> asked{0};
    const auto result =
        m_librarian->createDatabasesForDevice(device, librarian::Librarian::libraryFolder(), true,
                                              librarian::DatabaseInterruptor(), [&](const std::string&) {
                                                  // The callback counts and then refuses, so a
                                                  // question asked by mistake shows up in the count
                                                  // checked below.
                                                  ++asked;
                                                  return false;
                                              });
    // The result is a variant, and holding the database pointer means that the drive was opened.
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<librarian::Database>>(result));
    EXPECT_EQ(asked.load(), 0);
}

TEST_F(DriveMigration, AnOlderDriveFoundWhileRunningIsUpgradedOnlyWhenTheUserSaysSo)
{
    using librarian::Information;
    const QString root = QString::fromStdString(media("old"));
    QDir().mkpath(root);
    const auto device = m_librarian->addDevice(root.toStdString(), 1);
    {
        // The database is made and marked inside its own scope, so this handle is gone before the
        // job opens the same files.
        auto database =
            librarian::Database::create(nullptr, media("old/Halcyon Library"), m_librarian, true, 1);
        ASSERT_NE(database, nullptr);
        // Only the version number is set back to minor 3. The tables stay those of the current
        // schema.
        ASSERT_EQ(database->setSchemaVersion({Information::kCurrentMajor, 3, 0}), 0);
    }
    // Since the tables are already current, this step for minor version 3 has nothing to convert
    // and just writes the current version. Its return value is that of the write, where 0 means
    // success.
    m_librarian->addMigration(Information::kCurrentMajor, 3, [](librarian::Database& database, const auto&) {
        return database.setSchemaVersion(
            {Information::kCurrentMajor, Information::kCurrentMinor, Information::kCurrentPatch});
    });
    // Opens the database again on each call, so it reports what is stored on the drive. The -1 for
    // a database that does not open matches neither expected version.
    const auto storedMinor = [&] {
        auto database =
            librarian::Database::create(nullptr, media("old/Halcyon Library"), m_librarian, false, 1);
        return database ? database->databaseVersion().minor : -1;
    };
    // The refusal has to come first. Once the upgrade has been accepted the database is current,
    // and there would be nothing left to ask about.
    for (const auto& [answer, upgraded] : std::vector<std::pair<int, bool>>{{0, false}, {2, true}}) {
        // The device search's job opens the drive off the GUI thread and asks as it goes.
        std::future<ThreadWeaver::JobInterface::Status> ran = std::async(std::launch::async, [&] {
            // The job is built and run on the worker thread, because blockingExecute() does its
            // work in the thread that calls it. On the GUI thread the question could not wait for
            // its answer.
            MigrateDatabaseJob job(m_librarian, device, true, controller->migrationAcceptance());
            job.blockingExecute();
            return job.status();
        });
        ASSERT_TRUE(answerWhenAsked(answer)) << answer;
        ASSERT_TRUE(
            waitUntil([&] { return ran.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        const ThreadWeaver::JobInterface::Status status = ran.get();
        // The status is checked only for an accepted upgrade. For a refusal the test relies on the
        // stored version, which has to be 3 still.
        if (upgraded)
            EXPECT_EQ(status, ThreadWeaver::JobInterface::Status_Success);
        EXPECT_EQ(storedMinor(), upgraded ? Information::kCurrentMinor : 3) << answer;
    }
}

namespace {

// The text "true" in this property is what makes the fixture a player. The dialog properties are
// inherited, so a question asked by mistake would still show.
class PlayerDriveMigration : public DriveMigration
{
protected:
    void configure() override
    {
        map->createProperty(QByteArray("/Configuration/Player"), StateValue::makeStringValue("true"), true);
    }
};

} // namespace

TEST_F(PlayerDriveMigration, APlayerUpgradesWithoutAsking)
{
    // This runs on the GUI thread, where a question that was really asked returns false at once. A
    // result of true therefore means that the question was passed over.
    EXPECT_TRUE(controller->confirmDriveMigration("/media/usb1/Halcyon Library"));
    // The jobs get the decision as a callable, so it is checked to agree with the direct call.
    EXPECT_TRUE(controller->migrationAcceptance()("/media/usb1/Halcyon Library"));
    EXPECT_EQ(dialog()->getUnnormalized(), 0);
}

// A drive of the first library format: the client's own two oldest steps and the library's
// chain take it to the current one, with its lists and crates.
TEST_F(PlayerDriveMigration, ADriveOfTheFirstLibraryFormatOpensUpgradedWithItsListsAndCrates)
{
    using librarian::Information;
    const QString root = QString::fromStdString(media("first"));
    // The folder has to exist before the two database files are written into it, as SQLite creates
    // a file but not its folder.
    ASSERT_TRUE(QDir().mkpath(root + "/Halcyon Library"));
    testsupport::OldestLibrary oldest;
    ASSERT_TRUE(testsupport::runSql(media("first/Halcyon Library/m.db"), oldest.mainSql()));
    ASSERT_TRUE(testsupport::runSql(media("first/Halcyon Library/p.db"), oldest.performanceSql()));
    const auto device = m_librarian->addDevice(root.toStdString(), 1);
    // The job can run on the test's own thread here, since a player has no answer to wait for.
    MigrateDatabaseJob job(m_librarian, device, true, controller->migrationAcceptance());
    job.blockingExecute();
    EXPECT_EQ(job.status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(dialog()->getUnnormalized(), 0) << "a player does not ask";
    // Opened anew after the job, so the version and the lists below are read from what the upgrade
    // stored.
    auto database =
        librarian::Database::create(nullptr, media("first/Halcyon Library"), m_librarian, false, 1);
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->databaseVersion(),
              (librarian::DatabaseVersion{Information::kCurrentMajor, Information::kCurrentMinor,
                                          Information::kCurrentPatch}));
    auto connection = database->connection();
    ASSERT_NE(connection, nullptr);
    std::shared_ptr<librarian::StatementInterface> paths;
    // The inner query sorts by type and then id, which gives the joined text a fixed order and
    // lets one string comparison cover the lists and crates together.
    ASSERT_EQ(
        connection->createStatement("SELECT group_concat(path, '|') FROM (SELECT path FROM List ORDER BY "
                                    "type, id)",
                                    paths),
        0);
    ASSERT_EQ(paths->executeForNextResult(), 0);
    std::string text;
    paths->readString(0, text);
    // The literal is split before the B because a hex escape takes in every hex digit that
    // follows, and B is one. The two escaped bytes belong to a list's name and are not the plain
    // semicolon that ends each part of a path, as in Root;Sub;Leaf;.
    EXPECT_EQ(text, "A\xCD\xBE"
                    "B;|Other;|Tonight;|Next;|Root;|Root;Sub;|Root;Sub;Leaf;");
}
