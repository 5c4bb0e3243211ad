#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZibbleRaiders/Tools/Layering.h"

namespace {

namespace fs = std::filesystem;
using namespace ZibbleRaiders::Tools::Layering;

using Strings = std::vector<std::string>;

TEST(LayeringCheck, FixtureFailsOnItsOneWrongInclude) {
  const fs::path fixture = "tests/fixtures/wrong-include";
  const LayerTable table = LayerTable::Load(fixture / "layers.txt");
  EXPECT_EQ(
      Check(fixture, table),
      Strings{
          "libs/core/src/Core.cpp:4: \"Engine/World.h\" is in platform/engine (layer 'engine'), which layer "
          "'libs-core' may not use"});
}

// A repository written into a temporary folder: file path -> text.
class TempRepo {
 public:
  explicit TempRepo(const std::map<std::string, std::string>& files) {
    m_root = fs::temp_directory_path() /
             ("layering-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    for (const auto& [path, text] : files) {
      fs::create_directories((m_root / path).parent_path());
      std::ofstream(m_root / path) << text;
    }
  }
  ~TempRepo() { fs::remove_all(m_root); }
  const fs::path& Root() const { return m_root; }

 private:
  fs::path m_root;
};

const char* kTable = R"(
base     | platform/base   |
engine   | platform/engine | base
core     | libs/core       | base
side     | libs/side       | engine core
runtime  | runtime/*       | side
tools    | tools/*         | *
)";

std::map<std::string, std::string> Tree(std::map<std::string, std::string> extra) {
  std::map<std::string, std::string> files{
      {"platform/base/CMakeLists.txt", ""},
      {"platform/base/include/Zr/Base.h", ""},
      {"platform/engine/CMakeLists.txt", ""},
      {"platform/engine/include/Engine/World.h", "#include <Zr/Base.h>\n"},
      {"libs/core/CMakeLists.txt", ""},
      {"libs/core/include/Core/Core.h", "#include \"Zr/Base.h\"\n"},
      {"libs/core/testing/include/Core/Fake.h", ""},
      {"libs/side/CMakeLists.txt", ""},
      {"libs/side/src/Side.cpp", "#include \"Core/Core.h\"\n#include \"Engine/World.h\"\n"},
      {"runtime/app/CMakeLists.txt", ""},
      {"runtime/app/src/App.cpp", "#include <Zr/Base.h>\n"},
      {"tools/lint/CMakeLists.txt", ""},
      {"tools/lint/include/Lint/Lint.h", "#include \"Core/Fake.h\"\n"},
  };
  for (auto& [path, text] : extra) files[path] = text;
  return files;
}

TEST(LayeringCheck, FindsEveryKindOfWrongEdge) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> extra;
    Strings expected;
  };
  const std::vector<Case> cases{
      {"clean tree; layers reach what their named layers use", {}, {}},
      {"an upward include",
       {{"libs/core/src/Core.cpp", "#include <vector>\n#include \"Engine/World.h\"\n"}},
       {"libs/core/src/Core.cpp:2: \"Engine/World.h\" is in platform/engine (layer 'engine'), which layer "
        "'core' may not use"}},
      {"production code using a tool; tests may",
       {{"runtime/app/src/Uses.cpp", "#include \"Lint/Lint.h\"\n"},
        {"runtime/app/tests/T.cpp", "#include \"Lint/Lint.h\"\n"}},
       {"runtime/app/src/Uses.cpp:1: \"Lint/Lint.h\" is in tools/lint (layer 'tools'), which layer 'runtime' "
        "may not use"}},
      {"production code using a test helper",
       {{"libs/side/src/Fake.cpp", "#include \"Core/Fake.h\"\n"}},
       {"libs/side/src/Fake.cpp:1: \"Core/Fake.h\" is a test helper of libs/core, which production code may "
        "not use"}},
      {"a relative include into another folder",
       {{"libs/core/src/Up.cpp", "#include \"../../../platform/engine/include/Engine/World.h\"\n"}},
       {"libs/core/src/Up.cpp:1: \"../../../platform/engine/include/Engine/World.h\" is in platform/engine "
        "(layer 'engine'), which "
        "layer 'core' may not use"}},
      {"a folder the table does not place",
       {{"libs/stray/CMakeLists.txt", ""}},
       {"libs/stray: the folder is in no layer of the table"}},
      {"a folder without CMakeLists.txt is no folder", {{"libs/notes/README.md", ""}}, {}},
  };
  const LayerTable table = LayerTable::Parse(kTable);
  for (const Case& c : cases) {
    TempRepo repo(Tree(c.extra));
    EXPECT_EQ(Check(repo.Root(), table), c.expected) << c.what;
  }
}

TEST(LayeringCheck, TableRowsAreCheckedWhenRead) {
  const std::vector<std::pair<const char*, const char*>> bad{
      {"base | platform/base\n", "line 1: expected '<layer> | <folders> | <layers it may use>'"},
      {"base | platform/base |\nbase | platform/x |\n", "line 2: layer 'base' is named twice"},
      {"# comment\n\nlibs | libs/a | engine\n", "line 3: layer 'libs' uses the unknown layer 'engine'"},
      {"a b | libs/a |\n", "line 1: a layer has one name"},
      {"a | |\n", "line 1: layer 'a' has no folder"},
  };
  for (const auto& [text, message] : bad) {
    try {
      LayerTable::Parse(text);
      ADD_FAILURE() << text;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  const LayerTable table = LayerTable::Parse(kTable);
  EXPECT_TRUE(table.MayUse(*table.Find("runtime"), *table.Find("base")));
  EXPECT_FALSE(table.MayUse(*table.Find("engine"), *table.Find("core")));
  EXPECT_TRUE(table.MayUse(*table.Find("tools"), *table.Find("runtime")));
}

}  // namespace
