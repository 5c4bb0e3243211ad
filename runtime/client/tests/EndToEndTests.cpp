// The client program as a player's machine runs it: a fresh data folder, the embedded services,
// headless. The practice match's game mode is made short through its configuration.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// The authored content with the team deathmatch's phases cut to seconds.
fs::path ShortMatchContent(const fs::path& root) {
    const fs::path content = root / "content";
    fs::copy(ZR_CONTENT_DIR, content, fs::copy_options::recursive);
    const fs::path modes = content / "simulation" / "gamemodes.json";
    nlohmann::json j;
    std::ifstream(modes) >> j;
    for (auto& asset : j["Assets"])
        if (asset["$type"] == "TeamDeathmatchConfig") {
            asset["StartTimeLimit"] = 1;
            asset["MatchTimeLimit"] = 2;
            asset["WinLoseTimeLimit"] = 1;
            asset["EndTimeLimit"] = 1;
        }
    std::ofstream(modes) << j.dump(2);
    return content;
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
    const fs::path content = ShortMatchContent(scratch.Root);
    const ClientRun run = RunClient({"--headless", "--data", (scratch.Root / "data").string(), "--content", content.string(),
                               "--match-seconds", "3", "--timeout", "60"});
    const auto& lines = run.Lines;
    SCOPED_TRACE(Dump(lines));
    ASSERT_EQ(run.Status, 0);

    // Start-up in its order.
    std::size_t at = 0;
    for (const char* step : {"startup: BuildServices", "startup: InitializeServices", "startup: InitializeSettings",
                             "startup: InitializeAnalytics", "startup: InitializeEngineGamingServices", "startup: WaitForIdentity"}) {
        at = Find(lines, step, at);
        ASSERT_LT(at, lines.size()) << step;
    }
    EXPECT_LT(Find(lines, "signed in: guest"), lines.size());

    // The practice match against bots, to a result, and back to the menu.
    at = Find(lines, "state: changing to Gameplay", at);
    ASSERT_LT(at, lines.size());
    at = Find(lines, "match started: practice against bots", at);
    ASSERT_LT(at, lines.size());
    at = Find(lines, "state: Gameplay", at);
    ASSERT_LT(at, lines.size());
    if (Find(lines, "match event: game mode") < lines.size()) {
        // The game mode ends the match.
        at = Find(lines, "match event: game mode End", at);
        ASSERT_LT(at, lines.size());
        EXPECT_EQ(Find(lines, "match: no end after"), lines.size());
    } else {
        // Until the simulation has game modes, the headless player leaves the match.
        at = Find(lines, "match: no end after 3 s, leaving", at);
        ASSERT_LT(at, lines.size());
    }
    at = Find(lines, "match left", at);
    ASSERT_LT(at, lines.size());
    const std::size_t left = at;
    for (const char* line : {"match result:", "state: Menu", "exit: 0"}) {
        at = Find(lines, line, at);
        ASSERT_LT(at, lines.size()) << line;
    }
    EXPECT_LT(Find(lines, "state: changing to Menu", left), at);

    // A second run on the same device goes straight to the menu.
    const ClientRun again = RunClient({"--headless", "--data", (scratch.Root / "data").string(), "--content", content.string(), "--timeout", "30"});
    SCOPED_TRACE(Dump(again.Lines));
    ASSERT_EQ(again.Status, 0);
    EXPECT_EQ(Find(again.Lines, "match started"), again.Lines.size());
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
