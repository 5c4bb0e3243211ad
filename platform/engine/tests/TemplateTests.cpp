/*
 * Checks that JSON templates and live objects are cloned with their references, flags and event
 * calls intact, and that scenes and assets load, switch and unload correctly. Each test builds a
 * fresh Fixture, turns text into a Template or registers it with the World's assets, then
 * instantiates or loads it and inspects the live components. Linker, Recorder, Clicker and
 * Receiver act as probes: their fields show how references resolved, and the shared journal shows
 * which callbacks ran. Scene switches, asynchronous completions and destruction are observed after
 * Fixture::Frame, so checks before and after a frame cannot be swapped.
 */
#include "TestSupport.h"

#include "Engine/Assets.h"
#include "Engine/RectTransform.h"

#include <Zr/ReflectionJson.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace EngineTests;
using Zr::Engine::GameObject;
using Strings = std::vector<std::string>;

namespace {

// Three objects: Panel, Body and Button. A reference is a path from the template's root, an id
// after '#', or an empty string for the root itself. The null in Many must keep its slot, so the
// list has three entries with a dead one in the middle.
const char* kTemplate = R"({
  "name": "Panel",
  "components": [
    {"type": "EngineTests.Linker", "fields": {
        "Target": {"ref": "Body/Button"},
        "TargetRecorder": {"ref": "#button"},
        "Self": {"ref": ""},
        "Many": [{"ref": "Body"}, null, {"ref": "#button"}],
        "Value": 7,
        "Offset": [1, 2, 3]}}
  ],
  "children": [
    {"name": "Body", "transform": {"position": [0, 1, 0]}, "children": [
      {"name": "Button", "id": "button", "components": [{"type": "EngineTests.Recorder", "fields": {"Tag": "Btn"}}]}
    ]}
  ]
})";

}  // namespace

TEST(Templates, ReferencesInsideATemplatePointIntoEachClone) {
  Fixture f;
  auto tpl = Zr::Engine::Template::FromText(kTemplate, "UI/Panel");
  EXPECT_EQ(tpl->ObjectCount(), 3u);
  GameObject& a = f.World.Instantiate(*tpl);
  GameObject& b = f.World.Instantiate(*tpl);
  // Both clones get the same checks, because a reference that still pointed into the template or
  // into the other clone would pass for one of them at most.
  for (GameObject* clone : {&a, &b}) {
    auto* link = clone->GetComponent<Linker>();
    ASSERT_NE(link, nullptr);
    GameObject* button = &clone->GetTransform().Find("Body/Button")->GetGameObject();
    EXPECT_EQ(link->Target.Get(), button);
    // The reference names an object, but the field is a Ref<Recorder>, so it resolves to that
    // component on the object. Self below resolves to a Transform in the same way.
    EXPECT_EQ(link->TargetRecorder.Get(), button->GetComponent<Recorder>());
    EXPECT_EQ(link->Self.Get(), &clone->GetTransform());
    ASSERT_EQ(link->Many.size(), 3u);
    EXPECT_EQ(link->Many[0].Get(), &clone->GetTransform().Find("Body")->GetGameObject());
    EXPECT_FALSE(link->Many[1].Alive());
    EXPECT_EQ(link->Value, 7);
    EXPECT_EQ(link->Offset, glm::vec3(1, 2, 3));
    EXPECT_TRUE(link->SawTargetInAwake) << "fields are filled before Awake";
    EXPECT_EQ(button->GetComponent<Recorder>()->Tag, "Btn");
    // Button has no transform entry of its own, so its world position is Body's offset: root (0,
    // 0, 0) plus (0, 1, 0).
    EXPECT_EQ(button->GetTransform().Position(), glm::vec3(0, 1, 0));
  }
  EXPECT_NE(a.GetComponent<Linker>()->Target.Get(), b.GetComponent<Linker>()->Target.Get());
}

// A reference to something inside the cloned hierarchy must move to the matching copy, while one
// that leads outside it must keep its target. Many holds one of each kind, so both rules are
// checked within a single list.
TEST(Templates, CloningALiveObjectRemapsInnerAndKeepsOuterReferences) {
  Fixture f;
  GameObject& outside = f.World.CreateGameObject("Outside");
  GameObject& original = f.World.CreateGameObject("Original");
  GameObject& child = f.World.CreateGameObject("Child", &original.GetTransform());
  auto& rec = child.AddComponent<Recorder>();
  rec.Tag = "Inner";
  auto& link = original.AddComponent<Linker>();
  link.Target = &outside;
  link.TargetRecorder = &rec;
  link.Many = {Zr::Engine::Ref<GameObject>(child), Zr::Engine::Ref<GameObject>(outside)};
  link.Value = 42;
  original.GetTransform().SetLocalPosition({5, 0, 0});

  // The pose passed here replaces the original's: the clone ends at (1, 2, 3), not at (6, 2, 3),
  // although the original stands at x = 5. The quaternion takes w first, so this is no rotation.
  GameObject& clone = f.World.Instantiate(original, {1, 2, 3}, glm::quat(1, 0, 0, 0));
  auto* cl = clone.GetComponent<Linker>();
  GameObject& cloneChild = clone.GetTransform().GetChild(0).GetGameObject();
  EXPECT_EQ(cl->Target.Get(), &outside);
  EXPECT_EQ(cl->TargetRecorder.Get(), cloneChild.GetComponent<Recorder>());
  EXPECT_EQ(cloneChild.GetComponent<Recorder>()->Tag, "Inner");
  EXPECT_EQ(cl->Many[0].Get(), &cloneChild);
  EXPECT_EQ(cl->Many[1].Get(), &outside);
  EXPECT_EQ(cl->Value, 42);
  EXPECT_EQ(clone.GetTransform().Position(), glm::vec3(1, 2, 3));
  // The clone's name is the original's with no suffix, which matters to code that finds objects by
  // path.
  EXPECT_EQ(clone.Name(), "Original");
}

TEST(Templates, TheActiveFlagOfTheTemplateIsHonoured) {
  Fixture f;
  auto tpl = Zr::Engine::Template::FromText(kTemplate, "UI/Panel");
  tpl->SetActive(false);
  GameObject& clone = f.World.Instantiate(*tpl);
  EXPECT_FALSE(tpl->ActiveSelf());
  EXPECT_FALSE(clone.ActiveSelf());
  // The template contains a Recorder tagged Btn, so any Awake or OnEnable would have left a line
  // here.
  EXPECT_TRUE(Journal().empty()) << "nothing of an inactive clone wakes up";

  GameObject& live = f.World.CreateGameObject("Live");
  live.AddComponent<Recorder>();
  live.SetActive(false);
  // Drops whatever the live object's own callbacks wrote while it was set up, so that a line found
  // below can only come from cloning it.
  Journal().clear();
  GameObject& liveClone = f.World.Instantiate(live);
  EXPECT_FALSE(live.ActiveSelf());
  EXPECT_FALSE(liveClone.ActiveSelf());
  EXPECT_TRUE(Journal().empty());
}

TEST(Templates, TheHookRunsBeforeTheCloneWakesAndAFailureRestoresTheFlags) {
  Fixture f;
  auto tpl = Zr::Engine::Template::FromText(kTemplate, "UI/Panel");
  // Starts as true so that the check below also fails if the hook is never called.
  bool activeDuringHook = true;
  // With a null parent the clone becomes a root. The hook receives it while it is still inactive,
  // which leaves room to fill in dependencies before Awake can read them.
  GameObject& clone = f.World.Instantiate(*tpl, nullptr, [&](GameObject& c) {
    activeDuringHook = c.ActiveSelf();
    EXPECT_TRUE(Journal().empty());
  });
  EXPECT_FALSE(activeDuringHook);
  EXPECT_TRUE(clone.ActiveSelf());
  // Linker and plain objects write nothing to the journal, so these two lines come from the one
  // Recorder. There is no Start line because no frame has run yet.
  EXPECT_EQ(Journal(), (Strings{"Btn.Awake", "Btn.OnEnable"}));

  auto failing = [](GameObject&) { throw Zr::InvalidOperationException("injection failed"); };
  // The exception passes through Instantiate to the caller, but the clone that was already built
  // stays in the world. That is why two roots are expected below: the first clone and this one.
  EXPECT_THROW(f.World.Instantiate(*tpl, nullptr, failing), Zr::InvalidOperationException);
  EXPECT_TRUE(tpl->ActiveSelf());
  // Stops the test here if the count is wrong, since the next check indexes the second root.
  ASSERT_EQ(f.World.RootObjects().size(), 2u);
  EXPECT_TRUE(f.World.RootObjects()[1]->ActiveSelf()) << "the clone takes the template's flag";
  // A later clone is not left switched off by the failure.
  EXPECT_TRUE(f.World.Instantiate(*tpl).ActiveSelf());
}

TEST(Templates, MalformedTemplatesAreClearErrorsAndLeaveNothingBehind) {
  Fixture f;
  // Some of these are broken JSON, and others are well-formed text with an unknown type, a wrong
  // value kind or a reference that leads nowhere. They share one list because the loop accepts a
  // refusal at either stage.
  const char* bad[] = {
      "{",
      R"({"components": [{"type": "No.Such.Type"}]})",
      R"({"components": [{"type": "EngineTests.Recorder", "fields": {"Tag": 5}}]})",
      R"({"components": [{"type": "EngineTests.Linker", "fields": {"Target": {"ref": "Missing"}}}]})",
      R"({"children": 3})",
      // Members of the wrong JSON type.
      R"({"name": 5})",
      R"({"id": []})",
      R"({"active": "yes"})",
      R"({"rectTransform": {"z": "near"}})",
      R"({"components": [{"type": "EngineTests.Recorder", "enabled": 1}]})",
      R"({"components": [{"type": "EngineTests.Linker", "fields": {"Target": {"external": "0"}}}]})",
      R"({"name": "A", "components": [{"type": "EngineTests.Linker", "fields": {"Target": {"ref": "", "index": "0"}}}]})",
  };
  // Nesting far past the limit is refused while loading instead of exhausting the stack.
  std::string deep;
  // Wraps an empty object in 10000 levels of children, opening them all here and closing them in
  // the same number below, so the text is valid JSON and only its depth is wrong.
  for (int i = 0; i < 10000; ++i) deep += R"({"children": [)";
  deep += "{}";
  for (int i = 0; i < 10000; ++i) deep += "]}";
  std::vector<std::string> texts(std::begin(bad), std::end(bad));
  texts.push_back(deep);
  for (const std::string& text : texts) {
    std::shared_ptr<Zr::Engine::Template> tpl;
    try {
      tpl = Zr::Engine::Template::FromText(text, "Bad");
    } catch (const Zr::FormatException&) {
      // Refused while loading, so there is no template to instantiate. A text that does load has
      // to fail in Instantiate below, with the same exception type.
      continue;
    }
    // The text is cut to 80 characters to keep a failure message readable for the deeply nested
    // case.
    EXPECT_THROW(f.World.Instantiate(*tpl), Zr::FormatException) << text.substr(0, 80);
  }
  // Unlike a throwing hook, a malformed template must not leave a half-built clone among the
  // roots, and nothing of it may have woken up.
  EXPECT_TRUE(f.World.RootObjects().empty());
  EXPECT_TRUE(Journal().empty());
  EXPECT_THROW(Zr::Engine::SceneAsset::FromText(R"({"name": 7})", "Bad"), Zr::FormatException);
  // The deepest nesting allowed still loads.
  std::string limit;
  // Counting from 1 leaves room for the innermost object: with a limit of 3 there would be two
  // wrappers plus the empty object, which makes three objects.
  for (int i = 1; i < Zr::Engine::Template::MaxDepth; ++i) limit += R"({"children": [)";
  limit += "{}";
  for (int i = 1; i < Zr::Engine::Template::MaxDepth; ++i) limit += "]}";
  EXPECT_EQ(Zr::Engine::Template::FromText(limit, "Deep")->ObjectCount(),
            static_cast<std::size_t>(Zr::Engine::Template::MaxDepth));
}

TEST(Scenes, SingleModeLoadKeepsSurvivingObjects) {
  Fixture f;
  f.World.Assets().AddText("Scenes/Menu", R"({"name": "Menu", "objects": [
        {"name": "Camera"}, {"name": "Canvas", "rectTransform": {"sizeDelta": [800, 600]}}]})");
  GameObject& shell = f.World.CreateGameObject("Shell");
  GameObject& child = f.World.CreateGameObject("Kept", &shell.GetTransform());
  // Marking a child keeps its root too: after the load the object is still found under the path
  // Shell/Kept.
  f.World.DontDestroyOnLoad(child);
  GameObject& old = f.World.CreateGameObject("Old");
  // A Ref can be asked whether its object is alive after the object is destroyed, which a plain
  // reference could not.
  Zr::Engine::Ref<GameObject> oldRef(old);
  std::string loaded;
  f.World.SceneLoaded += Zr::Delegate<void(const std::string&)>([&](const std::string& n) { loaded = n; });
  f.World.LoadScene("Scenes/Menu");
  // The outcome of the load is checked after a frame, when Old is gone and the new scene has been
  // announced by its name, not by its address.
  f.Frame();
  EXPECT_FALSE(oldRef.Alive());
  EXPECT_EQ(loaded, "Menu");
  EXPECT_EQ(f.World.ActiveSceneName(), "Menu");
  ASSERT_NE(f.World.Find("Shell/Kept"), nullptr);
  ASSERT_NE(f.World.Find("Camera"), nullptr);
  // An object authored with a rectTransform must carry a RectTransform in place of a plain
  // Transform. The cast gives null otherwise.
  auto* canvas = dynamic_cast<Zr::Engine::RectTransform*>(&f.World.Find("Canvas")->GetTransform());
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->GetRect().Size(), glm::vec2(800, 600));
  // An unknown address fails in the call itself and not in a later frame.
  EXPECT_THROW(f.World.LoadScene("Scenes/None"), Zr::KeyNotFoundException);

  f.World.Assets().AddText("Scenes/Match", R"({"name": "Match", "objects": [{"name": "Arena"}]})");
  auto handle = f.World.LoadSceneAsync("Scenes/Match");
  bool switched = false;
  // The callback looks at the active scene name as well as the status, so it proves that the
  // switch has already happened when completion is reported.
  handle.OnCompleted(
      [&](const auto& h) { switched = h.Succeeded() && f.World.ActiveSceneName() == "Match"; });
  EXPECT_EQ(f.World.ActiveSceneName(), "Menu");
  f.Frame();
  EXPECT_TRUE(switched);
  // After one more frame the objects of the previous scene are gone, while the kept hierarchy has
  // now survived two loads.
  f.Frame();
  EXPECT_EQ(f.World.Find("Camera"), nullptr);
  EXPECT_NE(f.World.Find("Arena"), nullptr);
  EXPECT_NE(f.World.Find("Shell/Kept"), nullptr);
}

TEST(Assets, AsynchronousHandlesCompleteOnceAndUnusedAssetsAreReleased) {
  Fixture f;
  // The third argument is a second key for the same asset. The handle below loads by that key, yet
  // the asset still reports "items" as its address.
  f.World.Assets().AddText("items", "catalogue text", "0f8fad5b-d9cb-469f-a165-70867728950e");
  auto handle = f.World.Assets().LoadAsync<Zr::Engine::TextAsset>("0f8fad5b-d9cb-469f-a165-70867728950e");
  auto missing = f.World.Assets().LoadAsync<Zr::Engine::TextAsset>("nothing");
  int calls = 0, failures = 0;
  // Success adds 1 and failure 100, so a total of exactly 1 means one successful completion: a
  // repeated call would give 2 and a failed one at least 100.
  handle.OnCompleted([&](const auto& h) { calls += h.Succeeded() ? 1 : 100; });
  missing.OnCompleted([&](const auto& h) { failures += h.Status() == Zr::Engine::AsyncStatus::Failed; });
  EXPECT_FALSE(handle.IsDone());
  EXPECT_FALSE(handle.GetDownloadStatus().IsDone);
  f.Frame();
  // The second frame would expose a completion callback that fires again.
  f.Frame();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(failures, 1);
  EXPECT_FALSE(missing.Error().empty());
  ASSERT_TRUE(handle.Succeeded());
  EXPECT_EQ(handle.Result()->Text(), "catalogue text");
  EXPECT_EQ(handle.Result()->Address(), "items");
  EXPECT_FLOAT_EQ(handle.GetDownloadStatus().Percent(), 1.0f);
  handle.OnCompleted([&](const auto&) { ++calls; });
  EXPECT_EQ(calls, 2) << "a callback added after completion runs at once";

  EXPECT_EQ(f.World.Assets().UnloadUnusedAssets(), 0u) << "held by the handle";
  handle.Release();
  // Unused means that no handle holds the asset. The same call returned 0 before the release and
  // unloads one asset after it.
  EXPECT_EQ(f.World.Assets().UnloadUnusedAssets(), 1u);
  EXPECT_EQ(f.World.Assets().LoadedCount(), 0u);

  // The asset was unloaded above, yet its address still works. WaitForCompletion delivers the
  // result without a frame.
  auto sync = f.World.Assets().LoadAsync<Zr::Engine::TextAsset>("items").WaitForCompletion();
  ASSERT_NE(sync, nullptr);
  // The address exists but holds text, so asking for another asset type is a cast error and not a
  // missing key.
  EXPECT_THROW(f.World.Assets().Load<Zr::Engine::Template>("items"), Zr::InvalidCastException);
}

TEST(Assets, ContentFolderWithCatalogueAndSettingsObjects) {
  namespace fs = std::filesystem;
  Fixture f;
  std::string tmpl = (fs::temp_directory_path() / "zr-engine-content-XXXXXX").string();
  // mkdtemp replaces the trailing X characters in place, so it needs the writable buffer of a
  // non-const string.
  fs::path root = mkdtemp(tmpl.data());
  fs::create_directories(root / "ui");
  // The stream is a temporary that closes at the end of the statement, so the file is complete on
  // disk before anything reads it.
  auto write = [&](const fs::path& p, const std::string& text) { std::ofstream(root / p) << text; };
  write(
      "catalog.json",
      R"({"assets": [{"address": "Settings/Presentation", "guid": "a1b2", "path": "ui/presentation.json"}]})");
  write("ui/presentation.json",
        R"({"type": "EngineTests.Settings", "fields": {"Level": 3, "Title": "Main", "Size": [4, 5]}})");
  write("items", "line one\n");
  f.World.Assets().SetContentRoot(root);

  auto byGuid = f.World.Assets().LoadAsync<Zr::Engine::ObjectAsset>("a1b2").WaitForCompletion();
  ASSERT_NE(byGuid, nullptr);
  auto settings = byGuid->As<Settings>();
  EXPECT_EQ(settings->Level, 3);
  EXPECT_EQ(settings->Title, "Main");
  EXPECT_EQ(settings->Size, glm::vec2(4, 5));
  // This file is not listed in the catalogue and is found by its name under the content root.
  EXPECT_EQ(f.World.Assets().Load<Zr::Engine::TextAsset>("items")->Text(), "line one\n");
  // The same pointer comes back through the address as through the guid above, so both keys share
  // one cache entry.
  EXPECT_EQ(f.World.Assets().Load<Zr::Engine::ObjectAsset>("Settings/Presentation"), byGuid)
      << "one cached instance";
  // A path that climbs out of the content root is treated as a key that does not exist.
  EXPECT_THROW(f.World.Assets().Load<Zr::Engine::TextAsset>("../outside"), Zr::KeyNotFoundException);
  Settings plain;
  Zr::Json::OverwriteFromText(Zr::TypeOf<Settings>(), &plain, R"({"Size": [1, 2]})");
  EXPECT_EQ(plain.Size, glm::vec2(1, 2)) << "the glm codecs serve Zr::Json too";

  // A catalogue is checked when the root is set, so an entry that leads outside the folder fails
  // here and not at the first load.
  write("catalog.json", R"({"assets": [{"address": "Evil", "path": "../../etc/passwd"}]})");
  EXPECT_THROW(f.World.Assets().SetContentRoot(root), Zr::FormatException);
  for (const char* catalog : {R"({"assets": [{"address": 1, "path": "items"}]})",
                              R"({"assets": [{"address": "A", "path": ["items"]}]})",
                              R"({"assets": [{"address": "A", "path": "items", "guid": 12}]})"}) {
    write("catalog.json", catalog);
    EXPECT_THROW(f.World.Assets().SetContentRoot(root), Zr::FormatException) << catalog;
  }
  fs::remove_all(root);
}

TEST(Templates, AuthoredEventCallsReachTheCloneAndSurviveCloning) {
  Fixture f;
  // The empty target is written on Button but names the root, Screen, where the Receiver sits. An
  // entry with an argument passes that value to the method, and one without passes on what the
  // event was invoked with, such as "Back" for OnSubmit.
  auto tpl = Zr::Engine::Template::FromText(R"({
      "name": "Screen", "components": [{"type": "EngineTests.Receiver"}],
      "children": [{"name": "Button", "components": [{"type": "EngineTests.Clicker", "fields": {
          "OnClick": [{"target": {"ref": ""}, "method": "Ping"}, {"target": {"ref": ""}, "method": "Exit", "argument": "Exit"}],
          "OnSubmit": [{"target": {"ref": ""}, "method": "Exit"}]}}]}]
    })",
                                            "UI/Screen");
  GameObject& screen = f.World.Instantiate(*tpl);
  auto* clicker = screen.GetTransform().Find("Button")->GetGameObject().GetComponent<Clicker>();
  int codeListener = 0;
  clicker->OnClick += Zr::Delegate<void()>([&] { ++codeListener; });
  clicker->OnClick.Invoke();
  clicker->OnSubmit.Invoke("Back");
  EXPECT_EQ(screen.GetComponent<Receiver>()->Calls, (Strings{"Ping", "Exit:Exit", "Exit:Back"}));
  EXPECT_EQ(codeListener, 1);

  GameObject& copy = f.World.Instantiate(screen);
  auto* copyClicker = copy.GetTransform().Find("Button")->GetGameObject().GetComponent<Clicker>();
  copyClicker->OnClick.Invoke();
  // The copy starts with no calls although the original has three, because Calls is not a
  // registered field and so is not carried over.
  EXPECT_EQ(copy.GetComponent<Receiver>()->Calls, (Strings{"Ping", "Exit:Exit"}))
      << "calls point into the copy";
  EXPECT_EQ(codeListener, 1) << "listeners added in code are not cloned";

  // The original is destroyed and a frame passes before the next click, which then adds two calls
  // to the copy's two and makes four.
  f.World.Destroy(screen);
  f.Frame();
  copyClicker->OnClick.Invoke();  // the copy does not depend on the original
  EXPECT_EQ(copy.GetComponent<Receiver>()->Calls.size(), 4u);

  auto bad = Zr::Engine::Template::FromText(R"({"components": [{"type": "EngineTests.Receiver"},
        {"type": "EngineTests.Clicker", "fields": {"OnClick": [{"target": {"ref": ""}, "method": "Nope"}]}}]})",
                                            "Bad");
  // Loading accepts the unknown method name. It is refused when the call is bound to a live
  // receiver during Instantiate.
  EXPECT_THROW(f.World.Instantiate(*bad), Zr::FormatException);
}
