// A technician's session on the factory test program: the program runs with
// the desktop skin and the desktop board's stand-ins under the test's own X
// server, and is driven only by pointer events from outside (XTest) at the
// places where its controls are drawn; what it shows is read back as pixels.
// QM25TA_SESSION_SHOTS=<folder> keeps a screenshot of every step there.

#include "Engine/KB90Common/CommandRunner.h"
#include "core/sysroot/SysRoot.h"
#include "tests/support/FakeBlueZ.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TextCount.h"
#include "tests/window/XClient.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The desktop skin's colours (testapp/DesktopResources/Skins.xml).
constexpr uint32_t kUntested = 0x5A636D, kFailed = 0xC0392B, kPassed = 0x27AE60, kButton = 0x3B6EA8,
                   kButtonHover = 0x4A82C2, kPage = 0x242A31, kPanel = 0x2E353D;

// Where the skin places the controls, in the window.
struct Spot
{
    int x, y;
};
constexpr Spot kRefreshButton{715, 60}, kDeviceTab{330, 15}, kSystemTab{460, 15}, kIOTab{70, 45},
    kMediaTab{200, 45}, kMemoryTab{70, 45}, kStartButton{390, 100};
// A spot of the Start button's body clear of its text.
constexpr Spot kStartBody{328, 88};
// The status labels' right end (their text is on the left), row by row.
Spot LabelSpot(int row)
{
    return {300, 95 + 36 * row};
}
Spot LabelText(int row)
{
    return {20, 95 + 36 * row};
}
// A tab's body beside its text.
Spot TabBody(Spot tab)
{
    return {tab.x - 40, tab.y};
}
// The stand-in eMMC's size, as scripts/run-testapp.sh makes it.
constexpr uintmax_t kEMMCBytes = 8ull << 30;
constexpr int kListX = 462, kListY = 72, kListWidth = 326, kListHeight = 296;
// A scroll bar's thumb (the skin's frame colour).
constexpr uint32_t kThumb = 0x56606B;

class Session : public testing::Test
{
protected:
    void SetUp() override
    {
        root = qm25::sysroot::root();
        folder = fs::path(root) / "QM25TestApp";
        fs::create_directories(folder / "Resources");
        program = (folder / "QM25TestApp").string();
        fs::copy_file(QM25TESTAPP_EXECUTABLE, program, fs::copy_options::overwrite_existing);
        fs::copy_file(QM25TA_DVCI_STANDIN, folder / fs::path(QM25TA_DVCI_STANDIN).filename(),
                      fs::copy_options::overwrite_existing);
        for (const char* file : {"Skins.xml", "StringTables.xml", "FrameworkStrings.xml"})
            fs::copy_file(fs::path(QM25TA_SOURCE_DIR) / "testapp/DesktopResources" / file,
                          folder / "Resources" / file, fs::copy_options::overwrite_existing);
        // The desktop board's stand-ins, as scripts/run-testapp.sh gives them:
        // laid afresh over what an earlier session's program left there.
        for (const fs::directory_entry& entry :
             fs::directory_iterator(fs::path(QM25TA_SOURCE_DIR) / "testapp/DesktopBoard"))
            fs::remove_all(fs::path(root) / entry.path().filename());
        fs::copy(fs::path(QM25TA_SOURCE_DIR) / "testapp/DesktopBoard", root,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                     fs::copy_options::copy_symlinks);
        fs::resize_file(fs::path(root) / "dev/mmcblk2", kEMMCBytes);
        // The board's Bluetooth daemon with its adapter and devices, as the
        // desktop run starts it, on the private system bus.
        bluez = std::make_unique<qm25ta::FakeBlueZ>();
        ASSERT_TRUE(bluez->IsConnected());
        std::ifstream objects(fs::path(root) / "fake/bluez");
        std::stringstream text;
        text << objects.rdbuf();
        std::string wrong;
        ASSERT_TRUE(bluez->PutAll(text.str(), wrong)) << wrong;
        log = (fs::path(root) / "session.log").string();
        ::setenv("QM25TESTAPP_RECORD_MESSAGE_BOXES", "1", 1);
        if (const char* shots = std::getenv("QM25TA_SESSION_SHOTS"))
            shotFolder = shots;
        ASSERT_TRUE(x.IsOpen()) << "runs under the virtual X server";
        run = std::thread([this] {
            std::string ignored;
            status = QF::KB90::RunCommand("'" + program + "' >'" + log + "' 2>&1", &ignored);
            ended = true;
        });
    }

    void TearDown() override
    {
        // A set-up that failed before the program was started leaves nothing to end.
        if (!run.joinable()) {
            ::unsetenv("QM25TESTAPP_RECORD_MESSAGE_BOXES");
            return;
        }
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        for (int tick = 0; !ended && Clock::now() < deadline; ++tick) {
            if (tick % 25 == 0)
                x.CloseAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(ended) << "the program ends when its window is closed";
        if (!ended)
            KillProgram();
        run.join();
        EXPECT_EQ(status, 0) << Output();
        ::unsetenv("QM25TESTAPP_RECORD_MESSAGE_BOXES");
    }

    void KillProgram() const { qm25ta::KillCopiesOf(program); }

    std::string Output() const
    {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Taps a page's tab until it is shown, then waits until the page listens to the encoder:
    // it starts to only after it is drawn, and a turn before that is lost.
    bool TapUntilListening(Spot tab, const std::function<bool()>& open, const std::string& view)
    {
        const std::string listens = view + " starts listening to encoder";
        const size_t before = qm25ta::CountOf(Output(), listens);
        return TapUntil(tab, open) &&
               WaitFor([&] { return qm25ta::CountOf(Output(), listens) > before; }, 10);
    }

    static bool WaitFor(const std::function<bool()>& done, int seconds)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // The window is up and its start-up (the first page's refresh) is over.
    bool WaitForStart()
    {
        if (!WaitFor([this] { return x.FindWindowOrigin(originX, originY) || ended; }, 90) || ended)
            return false;
        // The device view enters its first page with two keys of its own at
        // start; a tap before the second one would be undone by it.
        if (!WaitFor(
                [this] {
                    const std::string text = Output();
                    const char* const key = "LDeviceView::ProcessIdle Sending Key";
                    const size_t first = text.find(key);
                    const size_t second = first == std::string::npos ? first : text.find(key, first + 1);
                    return second != std::string::npos &&
                           text.find("Exit status", second) != std::string::npos;
                },
                90))
            return false;
        // Where the window ended up once it is shown, and its first frame.
        WaitFor([this] { return x.FindWindowOrigin(originX, originY) && Pixel({700, 200}) != 0u; }, 30);
        return true;
    }

    uint32_t Pixel(Spot spot)
    {
        const std::vector<uint32_t> pixels = x.Grab(originX + spot.x, originY + spot.y, 1, 1);
        return pixels.empty() ? 0xFFFFFFFFu : pixels[0];
    }

    bool WaitForPixel(Spot spot, uint32_t colour, int seconds = 30)
    {
        return WaitFor([&] { return Pixel(spot) == colour; }, seconds);
    }

    // Pixels of the skin's text colour (and the antialiased ones near it) in
    // an area: drawn text.
    int TextPixels(int left, int top, int width, int height)
    {
        int count = 0;
        for (uint32_t p : x.Grab(originX + left, originY + top, width, height)) {
            const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
            count += r > 200 && g > 200 && b > 200;
        }
        return count;
    }

    void Click(Spot spot) { ASSERT_TRUE(x.Click(originX + spot.x, originY + spot.y)) << "XTest"; }

    // A tab tapped soon after the start can be taken back by the program's
    // own start-up focus (the page shows, disabled): the technician taps
    // again, a few times at most, until the page is open for input.
    bool TapUntil(Spot spot, const std::function<bool()>& open)
    {
        for (int tap = 0; tap < 5; ++tap) {
            Click(spot);
            if (WaitFor(open, 6))
                return true;
        }
        return false;
    }
    bool StartShown()
    {
        const uint32_t p = Pixel(kStartBody);
        return p == kButton || p == kButtonHover;
    }
    // A page is open when its last label shows untested and its Start is enabled.
    std::function<bool()> PageOpen(int lastRow)
    {
        return [this, lastRow] { return Pixel(LabelSpot(lastRow)) == kUntested && StartShown(); };
    }

    void Shot(const std::string& name)
    {
        if (shotFolder.empty())
            return;
        const std::vector<uint32_t> pixels = x.Grab(originX, originY, 800, 480);
        if (pixels.size() != 800u * 480u)
            return;
        juce::Image image(juce::Image::RGB, 800, 480, false);
        for (int y = 0; y < 480; ++y)
            for (int column = 0; column < 800; ++column)
                image.setPixelAt(column, y,
                                 juce::Colour(0xFF000000u | pixels[static_cast<size_t>(y * 800 + column)]));
        juce::File file(juce::String((fs::path(shotFolder) / (name + ".png")).string()));
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(image, out);
    }

    // The LED page's status label, right of the LEDs, reads "Control surface:
    // connected" rather than "... not connected": its text ends before the
    // place where the longer one's does.
    bool LEDPageSaysConnected()
    {
        constexpr int left = 462, top = 74, width = 328, height = 22, connectedEnd = 655 - left;
        const std::vector<uint32_t> pixels = x.Grab(originX + left, originY + top, width, height);
        if (pixels.size() != static_cast<size_t>(width * height))
            return false;
        int text = 0, beyond = 0;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                const uint32_t p = pixels[static_cast<size_t>(row * width + column)];
                if ((p >> 16 & 255) > 120 && (p >> 8 & 255) > 120 && (p & 255) > 120)
                    ++(column < connectedEnd ? text : beyond);
            }
        return text > 50 && beyond == 0;
    }

    // Starts the page's tests and waits until the run has ended (Start is
    // hidden while it goes on) with a result on every label.
    void RunPage(int rows, const char* shot)
    {
        EXPECT_TRUE(TapUntil(kStartButton, [this] { return Pixel(kStartBody) == kPage; }))
            << "the run starts";
        EXPECT_TRUE(WaitFor(
            [&] {
                if (!StartShown())
                    return false;
                for (int row = 0; row < rows; ++row) {
                    const uint32_t p = Pixel(LabelSpot(row));
                    if (p != kPassed && p != kFailed)
                        return false;
                }
                return true;
            },
            180))
            << "the whole sequence finishes on the screen\n"
            << Output();
        Shot(shot);
    }

    // The desktop board's MIDI peer (fake/midi): what the program sent the
    // control surface, and what its controls send, written whole under another
    // name first so that the peer never takes half a file.
    std::string SentToSurface() const
    {
        std::ifstream in(fs::path(root) / "fake/midi/surface.out");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void SurfaceSends(const std::string& lines) const
    {
        const fs::path file = fs::path(root) / "fake/midi/surface.in";
        std::ofstream(file.string() + ".new", std::ios::trunc) << lines;
        fs::rename(file.string() + ".new", file);
    }
    bool SurfaceTook() const { return !fs::exists(fs::path(root) / "fake/midi/surface.in"); }
    std::string BoardFile(const char* path) const
    {
        std::ifstream in(fs::path(root) / path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The program's log holds no assertion of its own.
    void ExpectNoAssertion()
    {
        const std::string text = Output();
        const size_t at = text.find("Assertion failure");
        EXPECT_EQ(at, std::string::npos) << text.substr(at == std::string::npos ? 0 : at, 200);
    }

    XClient x;
    std::unique_ptr<qm25ta::FakeBlueZ> bluez;
    std::string root, program, log, shotFolder;
    fs::path folder;
    std::thread run;
    std::atomic<bool> ended{false};
    int status = -1;
    int originX = 0, originY = 0;
};

TEST_F(Session, ATechnicianRunsTheIOAndMediaTestsAndReadsTheirResults)
{
    ASSERT_TRUE(WaitForStart()) << Output();
    Shot("1-start");
    EXPECT_NE(Pixel({700, 200}), 0u) << "the window is drawn";
    EXPECT_GT(TextPixels(10, 0, 120, 30), 20) << "the first tab's label";
    EXPECT_EQ(Pixel({5, 200}), kPage) << "the page";
    EXPECT_EQ(Pixel({5, 450}), 0x2E353Du) << "the status panel";
    EXPECT_TRUE(WaitFor([this] { return TextPixels(10, 70, 620, 150) > 600; }, 10))
        << "the Diagnostic page lists the board's interfaces";

    // The first tap: Refresh on the system information page reads the board
    // again (one more "ip addr"), once the program's start-up has settled.
    const auto Refreshes = [this] {
        size_t count = 0;
        const std::string text = Output();
        for (size_t at = text.find("Starting command: ip addr"); at != std::string::npos;
             at = text.find("Starting command: ip addr", at + 1))
            ++count;
        return count;
    };
    const size_t refreshes = Refreshes();
    bool refreshed = false;
    for (int tap = 0; tap < 5 && !refreshed; ++tap) {
        Click(kRefreshButton);
        refreshed = WaitFor([&] { return Refreshes() > refreshes; }, 6);
    }
    ASSERT_TRUE(refreshed) << "Refresh reads the board again\n" << Output();
    // The Device group, then its I/O page: a tap on a page's tab opens it for input.
    ASSERT_TRUE(TapUntil(kDeviceTab, [this] { return Pixel(LabelSpot(3)) == kUntested; }))
        << "the Device group";
    ASSERT_TRUE(TapUntil(kIOTab, PageOpen(3)))
        << "the I/O page opens: " << std::hex << Pixel(LabelSpot(3)) << " " << Pixel(kStartBody);
    Shot("2-io-page");
    for (int row = 0; row < 4; ++row)
        EXPECT_GT(TextPixels(LabelText(row).x, LabelText(row).y - 12, 200, 24), 20)
            << "label " << row << "'s text";

    // A stand-in told to fail: the link comes up at 100 Mbit/s.
    std::ofstream(fs::path(root) / "sys/class/net/eth0/speed", std::ios::trunc) << "100\n";
    RunPage(4, "3-io-results");
    // Bluetooth, USB-B and Wi-Fi have stand-ins.
    EXPECT_EQ(Pixel(LabelSpot(0)), kFailed) << "Ethernet";
    EXPECT_EQ(Pixel(LabelSpot(1)), kPassed) << "Bluetooth";
    EXPECT_EQ(Pixel(LabelSpot(2)), kPassed) << "USB-B";
    EXPECT_EQ(Pixel(LabelSpot(3)), kPassed) << "Wi-Fi";
    EXPECT_GT(TextPixels(kListX, kListY, kListWidth, kListHeight), 300)
        << "the Ethernet test's log and reason";
    EXPECT_TRUE(
        WaitFor([this] { return Output().find("Ethernet link speed: 100 Mbit/s") != std::string::npos; }, 30))
        << Output();

    // Lines wider than the list are read by dragging its bar along.
    const Spot thumb{kListX + 10, kListY + kListHeight - 6};
    EXPECT_EQ(Pixel(thumb), kThumb) << "the log's horizontal bar";
    const std::vector<uint32_t> unscrolled = x.Grab(originX + kListX, originY + kListY, kListWidth, 60);
    ASSERT_TRUE(
        x.Drag(originX + thumb.x, originY + thumb.y, originX + thumb.x + kListWidth, originY + thumb.y));
    EXPECT_TRUE(
        WaitFor([&] { return x.Grab(originX + kListX, originY + kListY, kListWidth, 60) != unscrolled; }, 10))
        << "the lines move under the bar";
    Shot("3a-io-ethernet-log-scrolled");

    // A tap on another label shows its log.
    const int before = TextPixels(kListX, kListY, kListWidth, kListHeight);
    Click(LabelText(1));
    EXPECT_TRUE(WaitFor([&] { return TextPixels(kListX, kListY, kListWidth, kListHeight) != before; }, 10))
        << "the Bluetooth test's log replaces Ethernet's";
    Shot("4-io-bluetooth-log");

    ASSERT_TRUE(TapUntil(kMediaTab, PageOpen(4))) << "the Media page opens";
    Shot("5-media-page");
    // Every drive has a stand-in: sticks in the three USB sockets, a SATA
    // drive behind the hub's port 4 and a card in the SD host. A page that
    // passes hands over to the group's next page still to test: the
    // technician goes back to read its results.
    EXPECT_TRUE(TapUntil(kStartButton, [this] { return Pixel(kStartBody) == kPage; })) << "the run starts";
    EXPECT_TRUE(WaitFor([this] { return Pixel(TabBody(kMediaTab)) == kPassed; }, 180))
        << "the media page passes\n"
        << Output();
    ASSERT_TRUE(TapUntil(kMediaTab, [this] { return Pixel(LabelSpot(4)) == kPassed; }))
        << "back on the Media page";
    Click(LabelText(0));
    Shot("6-media-results");
    bool drivesPassed = true;
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(Pixel(LabelSpot(row)), kPassed) << "drive row " << row;
        drivesPassed = drivesPassed && Pixel(LabelSpot(row)) == kPassed;
    }
    EXPECT_TRUE(drivesPassed) << "the program's log, with each drive test's steps\n" << Output();
    EXPECT_GT(TextPixels(kListX, kListY, kListWidth, kListHeight), 300) << "the front USB test's log";

    // The memory page shows the sizes the board reports, without a start.
    ASSERT_TRUE(TapUntil(kSystemTab, [this] { return Pixel(LabelSpot(1)) == kUntested; }))
        << "the System group";
    ASSERT_TRUE(TapUntil(kMemoryTab, PageOpen(1))) << "the System page opens";
    Shot("7-memory-page");
    for (int row = 0; row < 2; ++row)
        EXPECT_GT(TextPixels(LabelText(row).x, LabelText(row).y - 12, 200, 24), 20)
            << "label " << row << "'s text";
    EXPECT_EQ(Output().find("MemoryTestView"), std::string::npos) << "the eMMC's size is known";

    // F12 stands in for the player's power key: the shutdown panel, then the
    // board's stand-in "poweroff" six seconds later.
    ASSERT_TRUE(x.PressKey("F12")) << "XTest";
    EXPECT_TRUE(WaitFor(
        [this] {
            return Pixel({400, 100}) == kPanel && TextPixels(40, 200, 720, 80) > 50;
        },
        20))
        << "the shutdown panel says why";
    Shot("8-shutdown");
    EXPECT_TRUE(WaitFor(
        [this] {
            std::ifstream tools(fs::path(root) / "fake-tools.log");
            std::stringstream text;
            text << tools.rdbuf();
            return text.str().find("poweroff\n") != std::string::npos;
        },
        30))
        << Output();
    ExpectNoAssertion();
}

// The desktop run's own display: a nested X server without shared memory,
// where every frame the program draws travels through the X socket. Idle,
// the window draws nothing; a tap on a tab is answered at once.
class DesktopDisplay : public Session
{
};

TEST_F(DesktopDisplay, AnIdleWindowDrawsNothingAndEveryTabTapIsAnsweredAtOnce)
{
    ASSERT_TRUE(WaitForStart()) << Output();
    const long idle = x.DrawnArea(2000);
    ASSERT_GE(idle, 0) << "the nested X server reports what windows draw";
    EXPECT_LT(idle, 800 * 480) << "an idle window draws less than one whole frame in 2 s";

    const struct
    {
        const char* name;
        Spot tab;
    } tabs[] = {{"Device", kDeviceTab},
                {"System", kSystemTab},
                {"UI", {200, 15}},
                {"Diagnostic", {70, 15}},
                {"Device again", kDeviceTab}};
    for (const auto& tab : tabs) {
        // The bar under the tab of the page on show.
        const Spot bar{tab.tab.x - 40, tab.tab.y + 12};
        const auto tapped = Clock::now();
        Click(tab.tab);
        EXPECT_TRUE(WaitFor([&] { return Pixel(bar) == 0xF2F4F6u; }, 60)) << tab.name << " shown";
        const auto answered = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - tapped);
        EXPECT_LT(answered.count(), 2000) << tab.name << " answered within 2 s (ms)";
    }
    Shot("display-1-tabs");
}

// The UI group's pages against the desktop board's stand-in control surface:
// its switches pressed by writing what they send into the board folder, the
// encoder turned the same way, the verdicts given with the mouse.
constexpr Spot kUITab{200, 15}, kSwitchTab{56, 45}, kEncoderTab{153, 45}, kPotTab{250, 45}, kLEDTab{347, 45},
    kDisplayTab{444, 45}, kTouchTab{541, 45}, kPlatterTab{638, 45}, kWheelTab{735, 45};
// Switch i of the switches page (five columns of eight), clear of its text.
Spot SwitchSpot(int i)
{
    return {10 + i / 8 * 88 + 80, 70 + i % 8 * 36 + 16};
}
// LED i of the LED page (five columns of nine), clear of its text.
Spot LEDSpot(int i)
{
    return {10 + i / 9 * 88 + 80, 70 + i % 9 * 32 + 14};
}
constexpr uint32_t kTesting = 0xE0A800, kLEDOff = 0x30363D, kLEDWhite = 0xF4F4F0;
constexpr Spot kPassButton{540, 295}, kMonitorList{462, 100};
// The bar under the tab of the page on show.
constexpr uint32_t kShownBar = 0xF2F4F6;

TEST_F(Session, ATechnicianRunsTheUITestPagesAgainstTheBoardsControlSurface)
{
    ASSERT_TRUE(WaitForStart()) << Output();
    EXPECT_NE(Output().find("Found MIDI ports: inputPortName=\"KB90 Control Surface\""), std::string::npos)
        << "the board's stand-in surface answers the port detection\n"
        << Output();

    // The switches page opens with the group; a tap on its tab takes the
    // focus, and its labels switch their LEDs off and listen.
    // The start-up focus may take the group back from an early tap: the
    // technician opens it again.
    bool listening = false;
    for (int tap = 0; tap < 5 && !listening; ++tap) {
        ASSERT_TRUE(TapUntil(kUITab, [this] { return Pixel(SwitchSpot(39)) == kUntested; }))
            << "the UI group";
        Click(kSwitchTab);
        listening = WaitFor([this] { return SentToSurface().find("80 0F 00") != std::string::npos; }, 6);
    }
    ASSERT_TRUE(listening) << "the switches page listens\n" << SentToSurface();
    Shot("11-switches-page");
    for (int i : {0, 7, 8, 39})
        EXPECT_GT(TextPixels(SwitchSpot(i).x - 76, SwitchSpot(i).y - 12, 70, 24), 15)
            << "switch " << i << "'s name";

    // Eject pressed and let go: passed, and its LED lit. View pressed, then
    // Source before View is let go: View failed, Source under test.
    SurfaceSends("90 0F 7F\n80 0F 00\n90 0E 7F\n90 0D 7F\n");
    EXPECT_TRUE(WaitFor([this] { return Pixel(SwitchSpot(0)) == kPassed; }, 20)) << "Eject passed";
    EXPECT_TRUE(WaitFor([this] { return Pixel(SwitchSpot(1)) == kFailed; }, 20)) << "View failed";
    EXPECT_TRUE(WaitFor([this] { return Pixel(SwitchSpot(2)) == kTesting; }, 20)) << "Source under test";
    EXPECT_EQ(Pixel(SwitchSpot(3)), kUntested) << "Shortcuts untouched";
    EXPECT_TRUE(WaitFor([this] { return SentToSurface().find("90 0F 02") != std::string::npos; }, 10))
        << "Eject's LED lit once it passed\n"
        << SentToSurface();
    // The reason: the monitor lists what the surface sent.
    EXPECT_TRUE(WaitFor([this] { return TextPixels(kMonitorList.x, kMonitorList.y, 320, 4 * 22) > 300; }, 10))
        << "the MIDI monitor shows the messages";
    Shot("12-switches-results");

    // The encoder, pot and platter pages: each control's label, untested.
    const struct
    {
        Spot tab;
        const char* shot;
    } controlPages[] = {
        {kEncoderTab, "12a-encoders-page"}, {kPotTab, "12b-pots-page"}, {kPlatterTab, "12c-platter-page"}};
    for (const auto& page : controlPages) {
        const Spot shownBar{page.tab.x - 40, 57};
        EXPECT_TRUE(TapUntil(page.tab, [&] {
            return Pixel(shownBar) == kShownBar && Pixel({300, 131}) == kUntested;
        })) << page.shot;
        Shot(page.shot);
        for (int row = 0; row < 2; ++row)
            EXPECT_GT(TextPixels(20, 83 + 36 * row, 200, 24), 20)
                << page.shot << " label " << row << "'s text";
    }

    // The LED page: the encoder walks all on, all off, every LED in each of
    // its colours, then the verdict, given with the mouse. The page is drawn
    // (its LEDs off since the program built it) before it has the focus; only
    // then does it open the surface and listen to the encoder, and a turn
    // before that is lost. Its status label says "connected" once it has:
    // the label is drawn after the page has handled the focus, encoder
    // started, so the technician turns once it reads so.
    const size_t ledActivations = qm25ta::CountOf(Output(), "LED Test activates");
    ASSERT_TRUE(TapUntil(kLEDTab, [this] { return LEDPageSaysConnected(); }))
        << "the LED page opens the control surface\n"
        << qm25ta::CountOf(Output(), "LED Test activates") - ledActivations << " activations since the tap";
    EXPECT_EQ(Pixel(LEDSpot(0)), kLEDOff) << "the LEDs are drawn off";
    EXPECT_NE(SentToSurface().find("80 75 00"), std::string::npos) << "every LED was switched off";
    Shot("13-led-page");
    SurfaceSends("B0 06 01\n");
    EXPECT_TRUE(
        WaitFor([this] { return Pixel(LEDSpot(0)) == kLEDWhite && Pixel(LEDSpot(44)) == kLEDWhite; }, 20))
        << "all LEDs on, on the screen as on the surface";
    EXPECT_NE(SentToSurface().find("90 75 01"), std::string::npos) << "the surface is told all on";
    Shot("14-led-all-on");
    ASSERT_TRUE(WaitFor([this] { return SurfaceTook(); }, 10));
    // All off, 74 single looks (31 single LEDs, 13 RGB LEDs in three colours
    // and the wheel ring in four), then the verdict.
    std::string turns;
    for (int step = 0; step < 1 + 74 + 1; ++step)
        turns += "B0 06 01\n";
    SurfaceSends(turns);
    ASSERT_TRUE(
        WaitFor([this] { return Pixel(kPassButton) == kButton || Pixel(kPassButton) == kButtonHover; }, 30))
        << "the verdict is asked for";
    Shot("15-led-verdict");
    const Spot ledTabBody = TabBody(kLEDTab);
    EXPECT_TRUE(TapUntil(kPassButton, [&] { return Pixel(ledTabBody) == kPassed; })) << "the LED test passed";

    // The jog wheel display answers the start of its test.
    ASSERT_TRUE(TapUntil(kWheelTab, [this] {
        return Pixel({470, 85}) == kPage;
    })) << "the display is found: no more waiting";
    Shot("16-wheel-page");
    // Its pictures, stepped with the encoder (a step while a picture is still
    // being sent is dropped: the technician turns again), then the verdict.
    bool asked = false;
    for (int step = 0; step < 12 && !asked; ++step) {
        SurfaceSends("B0 06 01\n");
        ASSERT_TRUE(WaitFor([this] { return SurfaceTook(); }, 10));
        asked = WaitFor(
            [this] { return Pixel(kPassButton) == kButton || Pixel(kPassButton) == kButtonHover; }, 2);
    }
    ASSERT_TRUE(asked) << "the jog wheel display's verdict is asked for";
    EXPECT_FALSE(fs::is_empty(fs::path(root) / "fake/midi/display.out"))
        << "the pictures went to the display";
    Shot("16-wheel-verdict");
    const Spot wheelTabBody = TabBody(kWheelTab);
    EXPECT_TRUE(TapUntil(kPassButton, [&] { return Pixel(wheelTabBody) == kPassed; }))
        << "the jog wheel display test passed";

    // The display page: the encoder shows the colour patterns over the whole screen.
    ASSERT_TRUE(TapUntilListening(
        kDisplayTab, [this] { return TextPixels(20, 75, 400, 80) > 100; }, "LDisplayTestView"))
        << "the display page, listening to the encoder";
    Shot("16b-display-page");
    SurfaceSends("B0 06 01\n");
    EXPECT_TRUE(WaitFor(
        [this] {
            return Pixel({5, 200}) == kLEDWhite && Pixel({799, 479}) == kLEDWhite;
        },
        20))
        << "the first pattern fills the screen";
    Shot("16c-display-pattern");
    ASSERT_TRUE(WaitFor([this] { return SurfaceTook(); }, 10));
    SurfaceSends("B0 06 7F\n");
    EXPECT_TRUE(WaitFor([this] { return Pixel({5, 200}) == kPage; }, 20)) << "a step back leaves the pattern";

    // Touch: the encoder opens the follow-finger test, where five fingers are
    // Ctrl+clicks that stay down until Ctrl is let go; its verdict opens the
    // match-finger test, whose targets are touched with the mouse.
    ASSERT_TRUE(TapUntilListening(
        kTouchTab, [this] { return TextPixels(20, 75, 600, 40) > 50; }, "LCTPTestView"))
        << "the touch page, listening to the encoder";
    Shot("17-touch-page");
    SurfaceSends("B0 06 01\n");
    ASSERT_TRUE(WaitFor(
        [this] {
            return Pixel({5, 200}) == 0x1B1F24u;
        },
        20))
        << "the follow-finger test fills the screen";
    Shot("18-follow-finger");
    ASSERT_TRUE(x.HoldKey("Control_L", true)) << "XTest";
    const Spot fingers[] = {{100, 150}, {250, 200}, {400, 250}, {550, 300}, {700, 350}};
    for (const Spot& finger : fingers)
        Click(finger);
    // A marker under each finger (the skin's marker colour).
    EXPECT_TRUE(WaitFor(
        [&] {
            return Pixel({fingers[4].x + 5, fingers[4].y + 5}) == kTesting;
        },
        20))
        << "five fingers down at once";
    Shot("18a-five-fingers");
    ASSERT_TRUE(x.HoldKey("Control_L", false));
    const Spot followPass{315, 425};
    ASSERT_TRUE(
        WaitFor([&] { return Pixel(followPass) == kButton || Pixel(followPass) == kButtonHover; }, 20))
        << "lifted: the verdict is asked for";
    Click(followPass);
    // Inside each target, clear of its number.
    const Spot targets[] = {{28, 28}, {728, 28}, {378, 218}, {28, 408}, {728, 408}};
    const bool shown = WaitFor([&] { return Pixel(targets[0]) == kButton; }, 20);
    Shot("19-match-finger");
    ASSERT_TRUE(shown) << "the match-finger targets " << std::hex << Pixel(targets[0]);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(TapUntil(targets[i], [&] { return Pixel(targets[i]) == kPassed; })) << "target " << i;
    // The last target passes the test, which closes: the device view is back.
    Click(targets[4]);
    EXPECT_TRUE(WaitFor(
        [&] {
            const uint32_t p = Pixel(targets[4]);
            return p != kButton && p != kPassed;
        },
        20))
        << "the match-finger test closes once every target is touched";
    EXPECT_EQ(Pixel({5, 450}), kPanel) << "the device view's status panel";
    EXPECT_TRUE(WaitFor([&] { return Pixel(TabBody(kTouchTab)) == kPassed; }, 10))
        << "both touch tests passed";
    EXPECT_EQ(Pixel({kPlatterTab.x - 40, 57}), kShownBar) << "on to the next page still to test, marked";
    EXPECT_EQ(Pixel({kUITab.x - 40, kUITab.y + 12}), kShownBar) << "in the UI group";
    Shot("20-touch-done");
    ExpectNoAssertion();
}

// The device and system pages that need the desktop board's other stand-ins:
// the remote socket (through the control surface), the sound card, the
// clock, the supercap, the version sources and the boot environment.
TEST_F(Session, ATechnicianRunsTheRemoteAudioClockSupercapVersionAndMACPagesToTheirVerdicts)
{
    ASSERT_TRUE(WaitForStart()) << Output();
    const Spot remoteTab{330, 45}, audioTab{460, 45}, clockTab{200, 45}, supercapTab{330, 45},
        versionsTab{460, 45}, macTab{590, 45};
    // The start-up focus can take an early tap back: the group is open once it stays open.
    const auto deviceOpen = [this] { return Pixel(LabelSpot(3)) == kUntested; };
    bool opened = false;
    for (int tap = 0; tap < 5 && !opened; ++tap)
        opened = TapUntil(kDeviceTab, deviceOpen) && !WaitFor([&] { return !deviceOpen(); }, 2);
    ASSERT_TRUE(opened) << "the Device group";

    // Remote start/stop: Start, then the player's stop and start come in.
    ASSERT_TRUE(TapUntil(remoteTab, PageOpen(1))) << "the remote page";
    Click(kStartButton);
    EXPECT_TRUE(WaitFor([this] { return Pixel(LabelSpot(0)) == kTesting; }, 10)) << "waiting for the stop";
    SurfaceSends("90 32 7F\n");
    EXPECT_TRUE(WaitFor([this] { return Pixel(LabelSpot(0)) == kPassed; }, 20)) << "remote stop";
    ASSERT_TRUE(WaitFor([this] { return SurfaceTook(); }, 10));
    SurfaceSends("90 33 7F\n");
    // Passed: the device group moves on to its next page still to test.
    EXPECT_TRUE(WaitFor([&] { return Pixel(TabBody(remoteTab)) == kPassed; }, 20)) << "remote start";
    Shot("31-remote-done");

    // Audio out, at 44.1 kHz: output 2 on, heard (the stand-in card says so), passed.
    const Spot out2{115, 124}, pass{540, 321}, page44{30, 85};
    ASSERT_TRUE(TapUntil(audioTab, [&] { return Pixel(out2) == kButton || Pixel(out2) == kButtonHover; }))
        << "the audio-out page";
    Click(out2);
    EXPECT_TRUE(WaitFor(
        [&] { return BoardFile("fake/audio/qm21.out").find("outputs sounding: 2\n") != std::string::npos; },
        20))
        << "output 2 plays: " << BoardFile("fake/audio/qm21.out");
    Shot("32-audio-out");
    Click(pass);
    EXPECT_TRUE(WaitFor([&] { return Pixel(page44) == kPassed; }, 10)) << "44.1 kHz passed";

    // The clock: a date from its lists set, then the verdict.
    ASSERT_TRUE(TapUntil(kSystemTab, [this] { return Pixel(LabelSpot(1)) == kUntested; }))
        << "the System group";
    ASSERT_TRUE(TapUntil(clockTab, [this] { return TextPixels(10, 80, 300, 60) > 100; })) << "the clock page";
    for (const Spot& pick : {Spot{60, 200}, Spot{60, 257}, Spot{170, 200}, Spot{170, 283}})
        Click(pick);
    Click({90, 329});
    EXPECT_TRUE(WaitFor([&] { return BoardFile("dev/rtc").rfind("2020-02-03 12:00:00", 0) == 0; }, 10))
        << "the clock set: " << BoardFile("dev/rtc");
    Shot("33-clock-set");
    Click({540, 294});
    EXPECT_TRUE(WaitFor([&] { return Pixel(TabBody(clockTab)) == kPassed; }, 10)) << "the clock passed";

    // The supercap: the power supply pulled out and put back in.
    ASSERT_TRUE(TapUntil(supercapTab, [this] { return TextPixels(20, 80, 280, 30) > 20; }))
        << "the supercap page";
    const fs::path raw = fs::path(root) / "sys/bus/iio/devices/iio:device0/in_voltage0_raw";
    std::ofstream(raw, std::ios::trunc) << "300\n";
    EXPECT_TRUE(WaitFor([this] { return Pixel(LabelSpot(0)) == kTesting; }, 10)) << "on the supercap";
    std::ofstream(raw, std::ios::trunc) << "670\n";
    EXPECT_TRUE(WaitFor([&] { return Pixel(TabBody(supercapTab)) == kPassed; }, 10)) << "the supercap passed";

    // The versions: the stand-ins' texts, then the verdict.
    ASSERT_TRUE(TapUntil(versionsTab, [this] { return TextPixels(10, 70, 440, 60) > 200; }))
        << "the versions page";
    Shot("34-versions");
    Click({540, 294});
    EXPECT_TRUE(WaitFor([&] { return Pixel(TabBody(versionsTab)) == kPassed; }, 10)) << "the versions passed";

    // The MAC address: typed as a scanner types it, written to the boot environment.
    ASSERT_TRUE(TapUntil(macTab, [this] { return Pixel({30, 187}) == 0x161A1Eu; })) << "the MAC page";
    Click({150, 187});
    ASSERT_TRUE(x.Type("0A1B2C3D4E60"));
    EXPECT_TRUE(WaitFor(
        [&] { return BoardFile("fake/fw_env").find("ethaddr=0A:1B:2C:3D:4E:60") != std::string::npos; }, 20))
        << BoardFile("fake/fw_env");
    EXPECT_TRUE(WaitFor([&] { return Pixel(TabBody(macTab)) == kPassed; }, 10)) << "the MAC passed";
    Shot("35-mac");
    ExpectNoAssertion();
}

} // namespace
