/*
 * Checks the services object that skins call from script, the tester that looks for sub-folders,
 * and the handler that places windows. The text, file and command cases call a slot with fixed
 * input and compare what comes back; file cases work in a QTemporaryDir, which is removed when the
 * case ends. The sub-folder answer arrives through the event loop, so that case has to pump events
 * before it reads a final value. The window case needs a primary screen, and its steps build on
 * each other because the handler remembers a window it has placed.
 */
#include "core/tests/TestSupport.h"

#include "gui/scriptroot/TesselHasSubDirTester.h"
#include "gui/scriptroot/TesselScriptRootServices.h"
#include "gui/scriptroot/TesselWindowHandler.h"
#include "core/util/KeyNames.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The protected slots are reached as QML reaches them.
struct Services : TesselScriptRootServices
{
    using TesselScriptRootServices::getTextFromFile;
    using TesselScriptRootServices::removeFile;
    using TesselScriptRootServices::resolvePath;
    using TesselScriptRootServices::writeTextToFile;
};

// Creates the file or empties an existing one, as WriteOnly truncates. The parent folder must
// exist. A failed assertion leaves only this helper, so the calling test reports it and runs on.
// The file closes on return, so its content is there for the next step.
void touch(const QString& path, const QByteArray& text = QByteArray())
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
}

TEST(ScriptServices, TextAndListUtilities)
{
    Services s;
    // Endings match whatever their case: ".mp3" drops "b.MP3" and ".WAV" drops "c.wav".
    EXPECT_EQ(s.removeFileTypesFromList({".mp3", ".WAV"}, {"a.flac", "b.MP3", "c.wav"}),
              QStringList{"a.flac"});
    EXPECT_EQ(s.removeFileTypesFromList({}, {"b.MP3", "a"}), (QStringList{"b.MP3", "a"}));
    EXPECT_EQ(s.roundNumber(3.14159, 2), "3.14");
    EXPECT_EQ(s.roundNumber(3.14159, 0), "3");
    EXPECT_EQ(s.roundNumber(2.4, -3), "2") << "a negative count gives no decimals";
    // An empty text is not found even in a list that holds one.
    EXPECT_FALSE(s.contains({"", "a"}, ""));
    EXPECT_TRUE(s.contains({"a", "B"}, "B"));
    EXPECT_FALSE(s.contains({"a", "B"}, "b"));
    EXPECT_EQ(s.getOperatingSystem(), "Linux");
    // The second argument of keyName comes back as the index, with 3 as well as with 0 for the
    // first. Text that names no key gives -1.
    EXPECT_EQ(s.getKeyIndex(keyName(3, 5)), 5);
    EXPECT_EQ(s.getKeyIndex(keyName(0, 23)), 23);
    EXPECT_EQ(s.getKeyIndex("H#"), -1);
    EXPECT_EQ(s.getKeyIndex(""), -1);
    EXPECT_EQ(s.getHardwareCheckRegisterValue(), 0xFFFFFFFFu) << "no board register off the device";

    // A resource URL turns into Qt's ":/" path, vfs keeps its scheme, and a URL without a scheme
    // counts as a local path with its percent codes decoded. An http URL has no local file and
    // gives an empty text.
    EXPECT_EQ(s.localFileFromUrl(QUrl("qrc:/Skins/x.qml")), ":/Skins/x.qml");
    EXPECT_EQ(s.localFileFromUrl(QUrl("vfs:/net/a.mp3")), "vfs:/net/a.mp3");
    EXPECT_EQ(s.localFileFromUrl(QUrl("/media/a%20b.mp3")), "/media/a b.mp3");
    EXPECT_EQ(s.localFileFromUrl(QUrl("file:///media/a.mp3")), "/media/a.mp3");
    EXPECT_EQ(s.localFileFromUrl(QUrl("http://example.invalid/a.mp3")), "");
    EXPECT_FALSE(s.urlExists(QUrl("http://example.invalid/")));
    EXPECT_EQ(s.urlFromLocalFile("/media/a.mp3"), QUrl("file:///media/a.mp3"));
}

// Width = number of characters; each row is text, space, result.
TEST(ScriptServices, AbbreviateShortensStepByStep)
{
    // Counting characters instead of measuring a font keeps the expected results the same on every
    // machine.
    const auto chars = [](const QString& t) { return t.size(); };
    const struct
    {
        const char* text;
        int space;
        const char* result;
    } rows[] = {
        {"fits", 4, "fits"},
        {"  two   words ", 9, "two words"}, // blanks first
        {"two words", 8, "twoWords"},       // then words joined
        {"two words", 6, "twWrds"},         // then vowels from the end
        {"hello world", 0, "hllrld"},       // then one middle character, and no more
        {"xyz", 1, "xz"},
        {"", -1, ""},
    };
    // Each step stops as soon as the text fits. For 6, "twoWords" (8) loses the o of "Words" (7),
    // then the o of "two" (6). For 0, "helloWorld" shrinks to "hllWrld", then loses its middle
    // character W and stays at 6, although that is still too wide.
    for (const auto& r : rows)
        EXPECT_EQ(TesselScriptRootServices::abbreviateText(r.text, r.space, chars), r.result) << r.text;

    Services s;
    EXPECT_EQ(s.abbreviate("Deck", 100000, QFont()), "Deck");
    // No font makes this fit in 0, so all the steps run and the result does not depend on the
    // font.
    EXPECT_EQ(s.abbreviate("hello world", 0, QFont()), "hllrld");
}

TEST(ScriptServices, EntryListPutsSubFoldersFirstInNameOrderAndEndsOnLinkLoops)
{
    QTemporaryDir dir;
    const QDir base(dir.path());
    // The names mix upper and lower case on purpose: a plain byte order would put "Z.mp3" before
    // "c.mp3", while the expected lists have it last.
    base.mkpath("b/deep");
    base.mkpath("A");
    touch(base.filePath("b/deep/x.mp3"));
    touch(base.filePath("A/y.mp3"));
    touch(base.filePath("Z.mp3"));
    touch(base.filePath("c.mp3"));
    touch(base.filePath("c.txt"));
    // A loop back to the top: walked once only.
    ASSERT_TRUE(QFile::link(base.path(), base.filePath("b/deep/loop")));

    Services s;
    const QUrl url = QUrl::fromLocalFile(base.path());
    EXPECT_EQ(s.entryList(url, {"*.mp3"}, false),
              (QStringList{base.filePath("c.mp3"), base.filePath("Z.mp3")}));
    // The files of A and b/deep come before the folder's own. Following the link would list c.mp3
    // a second time under b/deep/loop.
    EXPECT_EQ(s.entryList(url, {"*.mp3"}, true),
              (QStringList{base.filePath("A/y.mp3"), base.filePath("b/deep/x.mp3"), base.filePath("c.mp3"),
                           base.filePath("Z.mp3")}));
    EXPECT_TRUE(s.entryList(QUrl::fromLocalFile(base.filePath("none")), {}, true).isEmpty());
    EXPECT_TRUE(s.isDirectory(QUrl::fromLocalFile(base.filePath("A"))));
    EXPECT_FALSE(s.isDirectory(QUrl::fromLocalFile(base.filePath("c.mp3"))));
    // The expected side is made canonical too, since the temporary folder may itself lie behind a
    // link.
    EXPECT_EQ(s.resolvePath(base.filePath("b/deep/loop/c.mp3")),
              QFileInfo(base.filePath("c.mp3")).canonicalFilePath());
    EXPECT_EQ(s.resolvePath(base.filePath("none")), "");
}

TEST(ScriptServices, FileSlotsAnswerWithTheirErrorTexts)
{
    QTemporaryDir dir;
    Services s;
    const QString path = dir.filePath("notes.txt");
    const QUrl url = QUrl::fromLocalFile(path);

    EXPECT_EQ(s.writeTextToFile(QUrl("qrc:/notes.txt"), "x"),
              "Unable to write to file: qrc:/notes.txt does not match file scheme");
    // An empty answer means success; a failure comes back as a message.
    EXPECT_EQ(s.writeTextToFile(url, "one"), "");
    // With true as third argument the text is appended; without it, as in the next write, the old
    // content is replaced.
    EXPECT_EQ(s.writeTextToFile(url, " two", true), "");
    EXPECT_EQ(s.getTextFromFile(url), "one two");
    EXPECT_EQ(s.writeTextToFile(url, "three"), "");
    EXPECT_EQ(s.getTextFromFile(url), "three");
    EXPECT_TRUE(s.writeTextToFile(QUrl::fromLocalFile(dir.filePath("no/such/folder.txt")), "x")
                    .startsWith("Unable to write text to file: "));

    EXPECT_EQ(s.getTextFromFile(QUrl("http://example.invalid/a")), "Couldn't find http://example.invalid/a");
    // For a local file the message names the plain path, for another scheme the whole URL.
    EXPECT_EQ(s.getTextFromFile(QUrl::fromLocalFile(dir.filePath("gone"))),
              "Couldn't find " + dir.filePath("gone"));

    EXPECT_EQ(s.removeFile(QUrl("vfs:/a")), "Unable to remove file: vfs:/a does not match file scheme");
    EXPECT_EQ(s.removeFile(QUrl::fromLocalFile(dir.filePath("gone"))),
              "Unable to remove file: " + dir.filePath("gone") + " does not exist");
    EXPECT_EQ(s.removeFile(url), "");
    EXPECT_FALSE(QFile::exists(path));

    // This one takes a path, not a URL. The four characters must arrive as six bytes, two for each
    // of the last two, which is UTF-8.
    s.writeToFile(path, QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("Gr\xc3\xbc\xc3\x9f"));
}

TEST(ScriptServices, CommandsThroughTheShellAndWithoutIt)
{
    Services s;
    // Blanks and line ends are trimmed from both ends but kept inside. Error output is left out,
    // and exit code 3 does not discard what was printed.
    EXPECT_EQ(s.executeCommand("printf '  a b \\n\\n'; echo err >&2; exit 3"), "a b");
    EXPECT_EQ(s.executeCommand("true"), "");
    // Data goes as one argument: a shell would have run the second command.
    EXPECT_EQ(s.executeProgram("/bin/echo", {"x; echo injected"}), "x; echo injected");
    // A program that cannot be started gives an empty text, so the caller cannot tell it from one
    // that printed nothing.
    EXPECT_EQ(s.executeProgram("/no/such/program", {}), "");
}

TEST(ScriptServices, SubDirTesterReadsTrueWhileItLooks)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("with/sub");
    QDir(dir.path()).mkpath("without");
    touch(dir.filePath("without/file"));

    TesselHasSubDirTester tester;
    // The spies are connected before the first path is set, or its signals would be missed.
    QSignalSpy changes(&tester, &TesselHasSubDirTester::hasSubDirChanged);
    QSignalSpy paths(&tester, &TesselHasSubDirTester::pathChanged);
    tester.setPath(dir.filePath("without"));
    EXPECT_TRUE(tester.hasSubDir()) << "true at once";
    EXPECT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return !tester.hasSubDir();
    }));
    // One change to true when the path was set, one to false after the look.
    EXPECT_EQ(changes.count(), 2);

    tester.setPath(dir.filePath("without"));
    EXPECT_EQ(paths.count(), 1) << "the same path again emits nothing";

    tester.setPath(dir.filePath("with"));
    // Here the value is true both during and after the look, so waiting for it would prove
    // nothing. The test waits until the thread pool is idle instead, then runs the event loop once
    // more to deliver a queued result.
    EXPECT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return QThreadPool::globalInstance()->activeThreadCount() == 0;
    }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(tester.hasSubDir());

    // An empty path reads false at once, without a wait. It is the third path signal, after
    // "without" and "with".
    tester.setPath(QString());
    EXPECT_FALSE(tester.hasSubDir());
    EXPECT_EQ(paths.count(), 3);
}

TEST(ScriptServices, WindowsArePlacedOnceOnTheirScreen)
{
    Services s;
    QWindow window;
    window.setGeometry(300, 200, 100, 80);
    // Hidden: the platform adds no frame to the position.
    s.fullscreenWindowOnScreen(&window, TesselWindowHandler::LocationRightOfMainScreen, QWindow::Hidden);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(window.position(), screen->availableGeometry().topLeft());
    ASSERT_TRUE(s.windowHandler());
    ASSERT_EQ(s.windowHandler()->handles().size(), 1);
    EXPECT_EQ(s.windowHandler()->handles()[0]->screen(), screen) << "one screen: the primary one";

    // Moved away by hand, so that a second placement would show as a jump back to the screen's
    // corner.
    window.setPosition(40, 50);
    s.fullscreenWindowOnScreen(&window, TesselWindowHandler::LocationMainScreen, QWindow::FullScreen);
    EXPECT_EQ(window.position(), QPoint(40, 50)) << "a placed window is left alone";
    // The full screen asked for in the second call is not applied either.
    EXPECT_EQ(window.visibility(), QWindow::Hidden);
    EXPECT_EQ(s.windowHandler()->handles().size(), 1);

    s.setGeometry(10, 10); // no GUI window: nothing to do
    s.setGuiWindow(&window);
    s.setGeometry(640, 480);
    // Only the size changes; the position set by hand stays.
    EXPECT_EQ(window.size(), QSize(640, 480));
    EXPECT_EQ(window.position(), QPoint(40, 50));
}

} // namespace
