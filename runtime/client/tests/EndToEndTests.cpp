// The client program as a player's machine runs it: a fresh data folder, the embedded services,
// headless, with the game mode's phases cut to half a second.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ClientRun {
    int Status = -1;
    std::vector<std::string> Lines;
};

ClientRun RunClient(const std::vector<std::string>& arguments) {
    std::string command = ZR_CLIENT_EXE;
    for (const std::string& a : arguments) command += " '" + a + "'";
    command += " 2>/dev/null";
    ClientRun run;
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) return run;
    std::array<char, 4096> buffer{};
    std::string text;
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), out) != nullptr) text += buffer.data();
    const int status = ::pclose(out);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) run.Lines.push_back(line);
    return run;
}

struct Scratch {
    fs::path Root = fs::temp_directory_path() / ("zr-e2e-" + std::to_string(::getpid()));
    Scratch() {
        fs::remove_all(Root);
        fs::create_directories(Root);
    }
    ~Scratch() { fs::remove_all(Root); }
};

// The index of the first line at or after `from` that contains `text`; lines.size() when none.
std::size_t Find(const std::vector<std::string>& lines, const std::string& text, std::size_t from = 0) {
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return i;
    return lines.size();
}

std::string Dump(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

}  // namespace

TEST(EndToEnd, FirstRunSignsInPlaysThePracticeMatchAndReachesTheMenu) {
    Scratch scratch;
    const std::string data = (scratch.Root / "data").string();
    const ClientRun run = RunClient({"--headless", "--data", data, "--match-seconds", "10", "--timeout", "120"});
    const auto& lines = run.Lines;
    SCOPED_TRACE(Dump(lines));
    ASSERT_EQ(run.Status, 0);

    // The embedded services, then start-up in its order; a new device has no session yet, so the
    // landing signs a guest in.
    std::size_t at = 0;
    for (const char* step : {"services: identity http://127.0.0.1:", "services: room server 127.0.0.1:", "startup: BuildServices",
                             "startup: InitializeServices", "startup: InitializeSettings", "startup: InitializeAnalytics",
                             "startup: InitializeEngineGamingServices", "startup: WaitForIdentity", "state: changing to Landing",
                             "state: Landing", "signed in: guest Guest#"}) {
        at = Find(lines, step, at);
        ASSERT_LT(at, lines.size()) << step;
    }

    // The practice match: the bots fill the teams, the game mode runs through its phases until a
    // team wins, and the client goes back to the menu.
    for (const char* step : {"state: changing to Gameplay", "match started: practice against bots, map 2100 (Meadow), 1 player(s), 5 bot(s)",
                             "match event: game mode Start", "match event: game mode Match", "match event: player", "match event: game mode WinLose",
                             "match event: game mode End"}) {
        at = Find(lines, step, at);
        ASSERT_LT(at, lines.size()) << step;
    }
    for (const char* step : {"match left", "state: changing to Menu", "match result: game mode End, team", "state: Menu", "exit: 0"}) {
        at = Find(lines, step, at);
        ASSERT_LT(at, lines.size()) << step;
    }

    // A second run on the same device restores the session and goes straight to the menu: the
    // practice match counts as played.
    const ClientRun again = RunClient({"--headless", "--data", data, "--timeout", "30"});
    SCOPED_TRACE(Dump(again.Lines));
    ASSERT_EQ(again.Status, 0);
    EXPECT_EQ(Find(again.Lines, "state: Landing"), again.Lines.size());
    EXPECT_EQ(Find(again.Lines, "match started"), again.Lines.size());
    EXPECT_LT(Find(again.Lines, "signed in: guest"), Find(again.Lines, "state: Menu"));
    EXPECT_LT(Find(again.Lines, "state: Menu"), again.Lines.size());
}

TEST(EndToEnd, BadArgumentsAreRefusedWithTheUsage) {
    EXPECT_EQ(RunClient({"--room", "nowhere"}).Status, 2);
    EXPECT_EQ(RunClient({"--match-seconds", "soon"}).Status, 2);
    EXPECT_EQ(RunClient({"--fly"}).Status, 2);
    const ClientRun help = RunClient({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_LT(Find(help.Lines, "usage: zibbleraiders"), help.Lines.size());
}
