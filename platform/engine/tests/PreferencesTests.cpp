/*
 * Checks that saved preferences reach the disk and are read back with the right type, and that the
 * data folder follows its setting and the environment. Writers run in forked child processes where
 * it matters, so the parent can only see what the database file holds. Each test works in its own
 * temporary folder. The last test changes process-wide state, the environment variable and the
 * data path, and puts both back before it ends.
 */
#include "Engine/DataFolder.h"
#include "Engine/Preferences.h"

#include <Zr/Exceptions.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {
struct TempDir {
  fs::path Path;
  TempDir() {
    // mkdtemp overwrites the X characters in place, so it needs a writable string and not a
    // temporary path's constant text.
    std::string tmpl = (fs::temp_directory_path() / "zr-engine-prefs-XXXXXX").string();
    Path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // With an error code, a failed removal is ignored and nothing throws out of the destructor.
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
};

// Runs `body` in a child process and returns its exit status.
template <class F>
int InChild(F&& body) {
  pid_t pid = fork();
  if (pid == 0) {
    int code = 1;
    try {
      code = body();
    } catch (...) {}
    // Leaves without unwinding the stack copied from the parent; a normal return would run the
    // child's copy of TempDir's destructor and delete the folder the parent still needs. The
    // status is 1 when the body threw.
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(Preferences, SavedValuesSurviveANewProcess) {
  TempDir dir;
  const fs::path file = dir.Path / Zr::Engine::SqlitePreferences::FileName;
  int status = InChild([&] {
    Zr::Engine::SqlitePreferences p(file);
    p.SetInt("Count", 3);
    p.SetFloat("Volume", 0.25f);
    p.SetString("selected-locale", "de");
    p.SetString("quote", "it's; DROP TABLE prefs; --");
    p.SetInt("Gone", 1);
    p.Save();
    // The key is already on disk from the first Save, so the second one has to remove a stored
    // row, not just forget a pending value.
    p.DeleteKey("Gone");
    p.Save();
    return 0;
  });
  ASSERT_EQ(status, 0);

  Zr::Engine::SqlitePreferences p(file);
  EXPECT_EQ(p.GetInt("Count", 0), 3);
  EXPECT_FLOAT_EQ(p.GetFloat("Volume", 0), 0.25f);
  EXPECT_EQ(p.GetString("selected-locale", ""), "de");
  EXPECT_EQ(p.GetString("quote", ""), "it's; DROP TABLE prefs; --");
  EXPECT_FALSE(p.HasKey("Gone"));
  EXPECT_EQ(p.GetInt("Volume", 7), 7) << "another type gives the default";
  EXPECT_EQ(p.GetString("Missing", "dflt"), "dflt");

  p.DeleteAll();
  p.SetInt("After", 1);
  p.Save();
  Zr::Engine::SqlitePreferences again(file);
  EXPECT_FALSE(again.HasKey("Count"));
  EXPECT_EQ(again.GetInt("After", 0), 1);
}

// Stored numbers their type cannot hold read as absent, not as infinity or a wrapped value.
TEST(Preferences, OutOfRangeStoredNumbersReadAsAbsent) {
  TempDir dir;
  const fs::path file = dir.Path / Zr::Engine::SqlitePreferences::FileName;
  {
    Zr::Engine::SqlitePreferences p(file);
    p.SetFloat("Big", 1.0f);
    p.SetInt("Wide", 1);
    p.SetFloat("Fine", 2.5f);
    p.Save();
  }
  // Written through SQLite directly because the setters cannot produce such values: 1e300 is far
  // above the largest float (about 3.4e38), and 4294967297 is 2^32 + 1, which would wrap to 1 in
  // 32 bits.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "UPDATE prefs SET value = 1e300 WHERE key = 'Big';"
                         "UPDATE prefs SET value = 4294967297 WHERE key = 'Wide';",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  Zr::Engine::SqlitePreferences p(file);
  EXPECT_FLOAT_EQ(p.GetFloat("Big", 7.0f), 7.0f);
  EXPECT_EQ(p.GetInt("Wide", 7), 7);
  EXPECT_FLOAT_EQ(p.GetFloat("Fine", 0.0f), 2.5f);
}

TEST(Preferences, AProcessKilledWhileWritingLosesNothingSavedBefore) {
  TempDir dir;
  const fs::path file = dir.Path / Zr::Engine::SqlitePreferences::FileName;
  // The child sends a number only after the Save holding it has returned, so whatever the parent
  // reads here must survive the kill.
  int acks[2];
  ASSERT_EQ(pipe(acks), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(acks[0]);
    try {
      Zr::Engine::SqlitePreferences p(file);
      const std::string filler(4096, 'x');
      for (int i = 0;; ++i) {
        p.SetInt("n" + std::to_string(i), i);
        p.SetString("s" + std::to_string(i), filler + std::to_string(i));
        p.Save();
        if (write(acks[1], &i, sizeof i) != sizeof i) _exit(2);
      }
    } catch (...) {
      _exit(3);
    }
  }
  // With its own write end closed, the parent's read reports end of file if the child dies early;
  // otherwise it would block for good.
  close(acks[1]);
  int last = -1, value = 0;
  while (last < 40 && read(acks[0], &value, sizeof value) == sizeof value) last = value;
  kill(pid, SIGKILL);  // lands in the middle of a later write
  int status = 0;
  waitpid(pid, &status, 0);
  close(acks[0]);
  // Tells the kill apart from the child's own exits, 2 for a failed write and 3 for an exception.
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_GE(last, 40);

  Zr::Engine::SqlitePreferences p(file);
  for (int i = 0; i <= last; ++i) {
    EXPECT_EQ(p.GetInt("n" + std::to_string(i), -1), i);
    EXPECT_EQ(p.GetString("s" + std::to_string(i), "").size(), 4096 + std::to_string(i).size());
  }
}

TEST(Preferences, DataFolderSettingAndDefault) {
  TempDir dir;
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  // Copied because a later setenv may invalidate the pointer getenv returned.
  std::string saved = oldXdg ? oldXdg : "";
  setenv("XDG_DATA_HOME", dir.Path.c_str(), 1);
  EXPECT_EQ(Zr::Engine::DefaultPersistentDataPath(), dir.Path / "ZibbleRaiders");
  Zr::Engine::SetPersistentDataPath({});
  EXPECT_EQ(Zr::Engine::PersistentDataPath(), dir.Path / "ZibbleRaiders");
  EXPECT_TRUE(fs::is_directory(dir.Path / "ZibbleRaiders"));
  Zr::Engine::SetPersistentDataPath(dir.Path / "custom");
  EXPECT_EQ(Zr::Engine::PersistentDataPath(), dir.Path / "custom");
  auto prefs = Zr::Engine::SqlitePreferences::OpenDefault();
  EXPECT_TRUE(fs::exists(dir.Path / "custom" / "preferences.db"));
  Zr::Engine::SetPersistentDataPath({});
  if (oldXdg)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  EXPECT_THROW(Zr::Engine::SqlitePreferences(dir.Path / "no" / "such" / "dir" / "p.db"),
               Zr::InvalidOperationException);
}
