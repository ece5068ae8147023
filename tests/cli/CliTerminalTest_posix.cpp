// tarnwick-cli on a terminal: a pseudo-terminal of a set width stands for the user's window. The
// live line is rewritten in place ("\r", clear the line); a line wider than the terminal would
// wrap, and every rewrite would then leave a new line behind.

#include "RunningCli_posix.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <pty.h>
#include <regex>
#include <set>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Tarnwick::Testing {
namespace {

using namespace std::chrono_literals;

// A pseudo-terminal whose output is collected as it comes. Its line discipline turns "\n" into
// "\r\n", as a real terminal's does.
class PseudoTerminal {
public:
    explicit PseudoTerminal(int columns) {
        int master = -1;
        int slave = -1;
        winsize size{};
        size.ws_row = 24;
        size.ws_col = static_cast<unsigned short>(columns);
        if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
            return;
        controller = UniqueFd(master);
        terminal = UniqueFd(slave);
        reader = std::thread([this] {
            char buffer[4096];
            while (true) {
                const ssize_t got = ::read(controller.Get(), buffer, sizeof buffer);
                if (got < 0 && errno == EINTR)
                    continue;
                const std::lock_guard<std::mutex> lock(mutex);
                if (got <= 0) {
                    // EIO: every writer has gone and all they wrote has been read.
                    ended = true;
                    endedChanged.notify_all();
                    return;
                }
                output.append(buffer, static_cast<std::size_t>(got));
            }
        });
    }
    ~PseudoTerminal() {
        terminal.Reset();
        if (reader.joinable())
            reader.join();
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Opened() const { return controller.Get() >= 0; }
    // The end a program writes to; closed here once the program has its copy.
    int Terminal() const { return terminal.Get(); }
    void CloseTerminal() { terminal.Reset(); }
    // As the user dragging the window's edge.
    void Resize(int columns) const {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = static_cast<unsigned short>(columns);
        ::ioctl(controller.Get(), TIOCSWINSZ, &size);
    }
    std::string Output() const {
        const std::lock_guard<std::mutex> lock(mutex);
        return output;
    }
    // All that was written, once every writer has gone (the program has ended): its last
    // lines may still be on their way when it exits.
    std::string WholeOutput() const {
        std::unique_lock<std::mutex> lock(mutex);
        endedChanged.wait_for(lock, std::chrono::seconds(10), [this] { return ended; });
        return output;
    }

private:
    UniqueFd controller;
    UniqueFd terminal;
    mutable std::mutex mutex;
    mutable std::condition_variable endedChanged;
    bool ended = false;
    std::string output;
    std::thread reader;
};

const std::string Rewrite = "\r\x1b[2K";

// The characters of UTF-8 `text` (each of the texts here takes one column); nothing when a
// character is cut.
std::optional<std::size_t> Characters(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (at + length > text.size())
            return std::nullopt;
        for (std::size_t next = at + 1; next < at + length; ++next)
            if ((static_cast<unsigned char>(text[next]) & 0xC0) != 0x80)
                return std::nullopt;
        at += length;
    }
    return count;
}

struct LiveLine {
    std::size_t offset; // in the terminal's output
    std::string text;
};

// Every state of the live line: the texts after each rewrite up to the next one; a text that
// ends its line (the notice, the summary) is none.
std::vector<LiveLine> LiveLines(const std::string& output) {
    std::vector<LiveLine> lines;
    for (std::size_t at = output.find(Rewrite); at != std::string::npos;
         at = output.find(Rewrite, at + 1)) {
        const std::size_t start = at + Rewrite.size();
        const std::size_t end = output.find_first_of("\r\n", start);
        if (end != std::string::npos && output.compare(end, 2, "\r\n") == 0)
            continue;
        lines.push_back({at, output.substr(start, end == std::string::npos ? end : end - start)});
    }
    return lines;
}

class CliTerminalTest : public CliTest {
protected:
    TempFolder outputs;
};

TEST_F(CliTerminalTest, TheLiveLineIsCutToTheTerminalsWidthAsItIsNow) {
    standin.Set("take.duration_ms", "2000");
    PseudoTerminal terminal(40);
    ASSERT_TRUE(terminal.Opened());
    // Wider than either width, with two-byte characters that must not be cut in half.
    RunningCli cli(
        Take({"--count", "2", "--interval", "1", "--prefix", "überlänge-präfix-ëëëëëë-"}),
        outputs.Path(), terminal.Terminal());
    terminal.CloseTerminal();
    ASSERT_TRUE(
        WaitForTakes([](const auto& takes) { return takes.size() == 1 && !takes[0].endMs; }));
    std::this_thread::sleep_for(500ms);
    const std::size_t beforeResize = terminal.Output().size();
    terminal.Resize(24);
    std::this_thread::sleep_for(1s); // an update under way may still use the old width
    const std::size_t afterResize = terminal.Output().size();
    ASSERT_EQ(cli.Wait(20s), 0) << cli.Err();

    const std::string output = terminal.WholeOutput();
    bool cutAt40 = false;
    bool cutAt24 = false;
    for (const LiveLine& line : LiveLines(output)) {
        const std::optional<std::size_t> characters = Characters(line.text);
        ASSERT_TRUE(characters) << "a character cut in half: " << line.text;
        // The last column stays free.
        const std::size_t width = line.offset >= afterResize ? 23 : 39;
        EXPECT_LE(*characters, width) << line.text;
        cutAt40 = cutAt40 || (line.offset < beforeResize && *characters == 39);
        cutAt24 = cutAt24 || (line.offset >= afterResize && *characters == 23);
    }
    EXPECT_TRUE(cutAt40) << output;
    EXPECT_TRUE(cutAt24) << output;
    // The lines that stay are whole.
    EXPECT_NE(output.find("2 snapshots were taken at intervals of 1 seconds.\r\n"),
              std::string::npos)
        << output;
}

TEST_F(CliTerminalTest, TheLiveLineShowsVirtualBoxsPercentageAsTheTakeGoesOn) {
    standin.Set("take.duration_ms", "2000");
    PseudoTerminal terminal(80);
    ASSERT_TRUE(terminal.Opened());
    RunningCli cli(Take({"--count", "2", "--interval", "1", "--prefix", "p-"}), outputs.Path(),
                   terminal.Terminal());
    terminal.CloseTerminal();
    ASSERT_EQ(cli.Wait(20s), 0) << cli.Err();

    // Per take, the percentages shown after its name, in order.
    std::map<std::string, std::vector<int>> shown;
    const std::regex taking(R"(^(\d)/2 taken, taking (p-\d)(?: (\d+)%)? [|/\\-]$)");
    for (const LiveLine& line : LiveLines(terminal.WholeOutput())) {
        std::smatch match;
        if (std::regex_match(line.text, match, taking) && match[3].matched)
            shown[match[2]].push_back(std::stoi(match[3]));
    }
    ASSERT_EQ(shown.size(), 2u) << terminal.WholeOutput();
    for (const auto& [name, percents] : shown) {
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << name;
        // VirtualBox's steps arrive one by one over the two seconds: more than a couple are seen,
        // and each is one VBoxManage printed.
        EXPECT_GE(std::set<int>(percents.begin(), percents.end()).size(), 3u) << name;
        for (const int percent : percents)
            EXPECT_EQ(percent % 10, 0) << name << ": " << percent;
    }
}

TEST_F(CliTerminalTest, CtrlCDuringATakeIsAnsweredOnceOnALineOfItsOwn) {
    standin.Set("take.duration_ms", "3000");
    PseudoTerminal terminal(80);
    ASSERT_TRUE(terminal.Opened());
    RunningCli cli(Take({"--count", "3", "--interval", "1"}), outputs.Path(), terminal.Terminal());
    terminal.CloseTerminal();
    ASSERT_TRUE(
        WaitForTakes([](const auto& takes) { return takes.size() == 1 && !takes[0].endMs; }));
    std::this_thread::sleep_for(500ms);
    cli.SignalGroup(SIGINT);
    std::this_thread::sleep_for(300ms);
    cli.SignalGroup(SIGINT);
    EXPECT_EQ(cli.Wait(15s), 130) << cli.Err();

    const std::string output = terminal.WholeOutput();
    const std::string notice = Rewrite + "Stopping after the snapshot under way...\r\n";
    const std::size_t noticed = output.find(notice);
    ASSERT_NE(noticed, std::string::npos) << output;
    const std::size_t after = noticed + notice.size();
    EXPECT_EQ(output.find("Stopping", after), std::string::npos) << output;
    // The live line goes on below it while VirtualBox finishes, then the summary.
    EXPECT_EQ(output.compare(after, Rewrite.size() + 19, Rewrite + "0/3 taken, taking S"), 0)
        << output;
    EXPECT_NE(output.find("1 out of 3 snapshots were taken at intervals of 1 seconds.\r\n", after),
              std::string::npos)
        << output;
}

} // namespace
} // namespace Tarnwick::Testing
