/*
 * Tests when components get their callbacks, how activity and destruction spread through the
 * hierarchy, and how objects are found and ordered. Recorder components write their callbacks to
 * the journal, which the tests compare with an expected list. Entries add up until the journal is
 * cleared, so a test clears it before the part it wants to look at. Some callbacks come directly
 * from the call that causes them, while Start, the updates and the end of destruction need a
 * frame.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace EngineTests;
using Zr::Engine::GameObject;
using Strings = std::vector<std::string>;

TEST(Lifecycle, CallbacksRunInTheDocumentedOrder) {
  Fixture f;
  GameObject& go = f.World.CreateGameObject("A");
  auto& a = go.AddComponent<Recorder>();
  // Awake and OnEnable run inside AddComponent, before any frame. Start waits for the first frame
  // and isn't repeated in the second.
  EXPECT_EQ(Journal(), (Strings{"A.Awake", "A.OnEnable"}));
  f.Frame();
  f.Frame();
  EXPECT_EQ(Journal(), (Strings{"A.Awake", "A.OnEnable", "A.Start", "A.Update", "A.LateUpdate", "A.Update",
                                "A.LateUpdate"}));

  Journal().clear();
  GameObject& parent = f.World.CreateGameObject("P");
  go.GetTransform().SetParent(&parent.GetTransform());
  f.World.SetApplicationFocus(false);
  f.World.SetApplicationPause(true);
  f.World.NotifyLowMemory();
  a.SetEnabled(false);
  a.SetEnabled(true);
  EXPECT_EQ(Journal(),
            (Strings{"A.ParentChanged", "A.Unfocus", "A.Pause", "A.LowMemory", "A.OnDisable", "A.OnEnable"}));

  Journal().clear();
  // A Ref does not keep its target alive. After destruction Get returns null, while access through
  // the arrow throws instead of reading freed memory.
  Zr::Engine::Ref<Recorder> ref(a);
  // Destroying the parent takes the child and its component along.
  f.World.Destroy(parent);
  EXPECT_TRUE(ref.Alive()) << "destruction waits for the end of the frame";
  f.Frame();
  // Destroyed objects get no further Update in the frame they were destroyed in.
  EXPECT_EQ(Journal(), (Strings{"A.OnDisable", "A.OnDestroy"}));
  EXPECT_FALSE(ref.Alive());
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_THROW((void)ref->Tag, Zr::InvalidOperationException);
  EXPECT_TRUE(f.World.RootObjects().empty());
}

TEST(Lifecycle, InactiveObjectsDeferAwakeAndDisabledBehavioursSkipEnable) {
  Fixture f;
  GameObject& root = f.World.CreateGameObject("Root");
  root.SetActive(false);
  GameObject& child = f.World.CreateGameObject("Child", &root.GetTransform());
  child.AddComponent<Recorder>();
  auto& disabled = child.AddComponent<Recorder>();
  // Nothing has run yet because the root is inactive, so the new tag is in place before the first
  // journal entry.
  disabled.Tag = "Off";
  disabled.SetEnabled(false);
  f.Frame();
  EXPECT_TRUE(Journal().empty());
  EXPECT_TRUE(child.ActiveSelf());
  EXPECT_FALSE(child.ActiveInHierarchy());

  root.SetActive(true);
  // Awake runs even for a disabled behaviour; OnEnable only for enabled ones.
  EXPECT_EQ(Journal(), (Strings{"Child.Awake", "Child.OnEnable", "Off.Awake"}));
  Journal().clear();
  root.SetActive(false);
  // The disabled recorder was never enabled, so it gets no OnDisable.
  EXPECT_EQ(Journal(), (Strings{"Child.OnDisable"}));
  f.Frame();
  EXPECT_EQ(Journal(), (Strings{"Child.OnDisable"})) << "no Start or Update while inactive";
}

TEST(Lifecycle, AnErrorInOneBehaviourDoesNotStopTheOthers) {
  Fixture f;
  // The failing object is created first, so its exception comes before the update of the other
  // one.
  auto& bad = f.World.CreateGameObject("Bad").AddComponent<Recorder>();
  bad.ThrowInUpdate = true;
  auto& good = f.World.CreateGameObject("Good").AddComponent<Recorder>();
  f.Frame();
  f.Frame();
  EXPECT_EQ(good.Updates, 2);
  // A behaviour that throws isn't switched off: it is called again in the next frame, which gives
  // one log entry per frame.
  EXPECT_EQ(bad.Updates, 2);
  ASSERT_EQ(f.Logged.size(), 2u);
  EXPECT_EQ(f.Logged[0].Type, Zr::Engine::LogType::Exception);
  EXPECT_EQ(f.Logged[0].Kind, "InvalidOperationException");
  EXPECT_EQ(f.Logged[0].Message, "InvalidOperationException: boom");
  EXPECT_EQ(f.Logged[0].Context, "Update of 'Bad'");
}

TEST(Lifecycle, ComponentQueriesOverTheHierarchy) {
  Fixture f;
  GameObject& root = f.World.CreateGameObject("Root");
  GameObject& a = f.World.CreateGameObject("A", &root.GetTransform());
  GameObject& b = f.World.CreateGameObject("B", &a.GetTransform());
  GameObject& hidden = f.World.CreateGameObject("Hidden", &root.GetTransform());
  auto& ra = a.AddComponent<Recorder>();
  auto& rb = b.AddComponent<Recorder>();
  auto& rh = hidden.AddComponent<Recorder>();
  hidden.SetActive(false);

  // Results run from parent to child, and inactive objects are left out unless true is passed.
  EXPECT_EQ(root.GetComponentsInChildren<Recorder>(), (std::vector<Recorder*>{&ra, &rb}));
  EXPECT_EQ(root.GetComponentsInChildren<Recorder>(true), (std::vector<Recorder*>{&ra, &rb, &rh}));
  EXPECT_EQ(b.GetComponentInParent<Recorder>(), &rb);
  // The search upwards starts with the object itself and goes outwards.
  EXPECT_EQ(b.GetComponentsInParent<Recorder>(), (std::vector<Recorder*>{&rb, &ra}));
  EXPECT_EQ(root.GetComponent<Recorder>(), nullptr);
  EXPECT_EQ(root.GetTransform().Find("A/B"), &b.GetTransform());
  EXPECT_EQ(root.GetTransform().Find("A/X"), nullptr);
  // A bare name is found at any depth, while a path with slashes starts at a root object.
  EXPECT_EQ(f.World.Find("B"), &b);
  EXPECT_EQ(f.World.Find("Root/A/B"), &b);
  EXPECT_EQ(f.World.Find("Hidden"), nullptr) << "Find sees active objects only";
  EXPECT_EQ(f.World.FindObjectsOfType<Recorder>().size(), 2u);

  f.World.Destroy(ra);
  EXPECT_EQ(a.GetComponent<Recorder>(), nullptr) << "a component being destroyed is no longer found";
  EXPECT_THROW(f.World.Destroy(a.GetTransform()), Zr::InvalidOperationException);
  f.Frame();
  // What remains is the transform, which can't be destroyed on its own, as the line before the
  // frame shows.
  EXPECT_EQ(a.Components().size(), 1u);
}

TEST(Lifecycle, ReparentingRefusesCyclesAndUpdatesActiveFlags) {
  Fixture f;
  GameObject& a = f.World.CreateGameObject("A");
  GameObject& b = f.World.CreateGameObject("B", &a.GetTransform());
  // B is already below A, so this would close a loop in the hierarchy.
  EXPECT_THROW(a.GetTransform().SetParent(&b.GetTransform()), Zr::InvalidOperationException);
  GameObject& off = f.World.CreateGameObject("Off");
  off.SetActive(false);
  b.AddComponent<Recorder>();
  // Drops the Awake and OnEnable of the new recorder, so that the journal shows the effect of the
  // move alone.
  Journal().clear();
  b.GetTransform().SetParent(&off.GetTransform());
  EXPECT_FALSE(b.ActiveInHierarchy());
  EXPECT_EQ(Journal(), (Strings{"B.OnDisable"}));
  EXPECT_EQ(off.GetTransform().ChildCount(), 1u);
  EXPECT_EQ(a.GetTransform().ChildCount(), 0u);
}

TEST(Lifecycle, SiblingOrderIsKept) {
  Fixture f;
  GameObject& root = f.World.CreateGameObject("Root");
  GameObject& a = f.World.CreateGameObject("A", &root.GetTransform());
  GameObject& b = f.World.CreateGameObject("B", &root.GetTransform());
  GameObject& c = f.World.CreateGameObject("C", &root.GetTransform());
  // The order goes from A, B, C to C, A, B and then to C, B, A.
  c.GetTransform().SetAsFirstSibling();
  a.GetTransform().SetAsLastSibling();
  EXPECT_EQ(&root.GetTransform().GetChild(0), &c.GetTransform());
  EXPECT_EQ(&root.GetTransform().GetChild(1), &b.GetTransform());
  EXPECT_EQ(a.GetTransform().GetSiblingIndex(), 2u);
  EXPECT_THROW(root.GetTransform().GetChild(3), Zr::IndexOutOfRangeException);
}
