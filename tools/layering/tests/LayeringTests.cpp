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

// The client's own layer table on small trees: a screen that includes the match session and a
// camera that includes a screen; a header outside its folder's include root.
TEST(LayeringCheck, RuntimeFixturesFailOnTheirWrongEdges) {
  const LayerTable table = LayerTable::Load("layers.txt");
  EXPECT_EQ(
      Check("tests/fixtures/runtime-upward", table),
      (Strings{"runtime/camera/src/GameplayCamera.cpp:3: \"ZibbleRaiders/UI/Store/StoreScreen.h\" is in "
               "runtime/store (layer 'runtime-screens'), which layer 'runtime-presentation' may not use",
               "runtime/store/src/StoreScreen.cpp:2: \"ZibbleRaiders/Match/ServerManager.h\" is in "
               "runtime/match (layer 'runtime-match'), which layer 'runtime-screens' may not use"}));
  EXPECT_EQ(
      Check("tests/fixtures/header-outside-root", table),
      Strings{"runtime/items/include/ZibbleRaiders/UI/Loadout/LoadoutContext.h: the header is outside the "
              "folder's include root 'ZibbleRaiders/Items/Client/Engine'"});
}

TEST(LayeringCheck, HeadersLieBelowTheirFoldersIncludeRoot) {
  const char* table = R"(
base         | platform/base  |
runtime      | runtime/*      | base
presentation | runtime/camera | runtime
root runtime/*
root runtime/ui     ZibbleRaiders/UI
root runtime/store  ZibbleRaiders/UI/Store
root runtime/items  ZibbleRaiders/Items
root runtime/camera ZibbleRaiders/Camera
)";
  struct Case {
    const char* what;
    std::map<std::string, std::string> extra;
    Strings expected;
  };
  const std::vector<Case> cases{
      {"every header below its root; a longer root inside another", {}, {}},
      {"a header outside its folder's root",
       {{"runtime/items/include/ZibbleRaiders/UI/Loadout/Card.h", ""}},
       {"runtime/items/include/ZibbleRaiders/UI/Loadout/Card.h: the header is outside the folder's include "
        "root "
        "'ZibbleRaiders/Items'"}},
      {"a test helper outside its folder's root",
       {{"runtime/ui/testing/include/Fakes/Fake.h", ""}},
       {"runtime/ui/testing/include/Fakes/Fake.h: the header is outside the folder's include root "
        "'ZibbleRaiders/UI'"}},
      {"a header below another folder's longer root",
       {{"runtime/ui/include/ZibbleRaiders/UI/Store/Price.h", ""}},
       {"runtime/ui/include/ZibbleRaiders/UI/Store/Price.h: the header is below the include root "
        "'ZibbleRaiders/UI/Store' of runtime/store"}},
      {"a folder that needs a root and has none",
       {{"runtime/hud/CMakeLists.txt", ""}},
       {"runtime/hud: the folder has no include root in the table"}},
      {"a home without CMakeLists.txt that a row names is a folder",
       {{"runtime/camera/README.md", ""},
        {"runtime/camera/include/ZibbleRaiders/Camera/Camera.h", ""},
        {"runtime/store/src/Store.cpp", "#include \"ZibbleRaiders/Camera/Camera.h\"\n"}},
       {"runtime/store/src/Store.cpp:1: \"ZibbleRaiders/Camera/Camera.h\" is in runtime/camera (layer "
        "'presentation'), which layer 'runtime' may not use"}},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> files{
        {"platform/base/CMakeLists.txt", ""},
        {"runtime/ui/CMakeLists.txt", ""},
        {"runtime/ui/include/ZibbleRaiders/UI/Widgets.h", ""},
        {"runtime/ui/testing/include/ZibbleRaiders/UI/Testing/Tester.h", ""},
        {"runtime/store/CMakeLists.txt", ""},
        {"runtime/store/include/ZibbleRaiders/UI/Store/Screen.h",
         "#include \"ZibbleRaiders/UI/Widgets.h\"\n"},
        {"runtime/items/CMakeLists.txt", ""},
        {"runtime/items/include/ZibbleRaiders/Items/Item.h", ""},
    };
    for (auto& [path, text] : c.extra) files[path] = text;
    TempRepo repo(files);
    EXPECT_EQ(Check(repo.Root(), LayerTable::Parse(table)), c.expected) << c.what;
  }
}

TEST(LayeringCheck, RootRowsAreCheckedWhenRead) {
  const std::vector<std::pair<const char*, const char*>> bad{
      {"root runtime/a\n", "line 1: the folder 'runtime/a' has no include path"},
      {"root runtime/* ZibbleRaiders/A\n",
       "line 1: an include path belongs to one folder, not to 'runtime/*'"},
      {"root runtime/a A\nroot runtime/a B\n", "line 2: the folder 'runtime/a' has two include roots"},
      {"root runtime/a A\nroot runtime/b A\n", "line 2: the include root 'A' is runtime/a's already"},
      {"root runtime/a A B\n", "line 1: expected 'root <folder> <include path>'"},
  };
  for (const auto& [text, message] : bad) {
    try {
      LayerTable::Parse(text);
      ADD_FAILURE() << text;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(LayeringCheck, DocumentTableMustMatchTheLayerTable) {
  const LayerTable table = LayerTable::Parse(kTable);
  const std::string rows = MarkdownTable(table);
  auto doc = [](const std::string& markdown) {
    return "# Doc\n\n<!-- layers.txt -->\n" + markdown + "<!-- /layers.txt -->\n";
  };
  EXPECT_EQ(CheckDocument("A.md", doc(rows), table), Strings{}) << rows;

  struct Case {
    const char* what;
    std::string document;
    Strings expected;
  };
  const std::string header = "| layer | folders | may use | what |\n|---|---|---|---|\n";
  const std::vector<Case> cases{
      {"free text after the third cell; commas between names",
       doc(header + "| `base` | `platform/base` | | the base |\n| `engine` | `platform/engine` | `base` | |\n"
                    "| `core` | `libs/core` | `base` | |\n| `side` | `libs/side` | `engine`, `core` | |\n"
                    "| `runtime` | `runtime/*` | `side` | |\n| `tools` | `tools/*` | `*` | |\n"),
       {}},
      {"a folder the table does not have, a row missing",
       doc(header +
           "| `base` | `platform/base` `platform/x` | |\n| `engine` | `platform/engine` | `base` |\n"),
       {"A.md:6: the folders of `base` are `platform/base` in the layer table",
        "A.md: the layer `core` is missing from its table",
        "A.md: the layer `side` is missing from its table",
        "A.md: the layer `runtime` is missing from its table",
        "A.md: the layer `tools` is missing from its table"}},
      {"rows out of order; a use the table does not give",
       doc(header + "| `engine` | `platform/engine` | `base` |\n| `base` | `platform/base` | `engine` |\n"),
       {"A.md:6: the row of `engine` stands where the layer table has `base`",
        "A.md:7: the row of `base` stands where the layer table has `engine`",
        "A.md: the layer `core` is missing from its table",
        "A.md: the layer `side` is missing from its table",
        "A.md: the layer `runtime` is missing from its table",
        "A.md: the layer `tools` is missing from its table"}},
      {"no table",
       "# Doc\n",
       {"A.md: no layer table between \"<!-- layers.txt -->\" and \"<!-- /layers.txt -->\""}},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckDocument("A.md", c.document, table), c.expected) << c.what;
}

}  // namespace
