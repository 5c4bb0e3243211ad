// The name-change and profile popups on their templates, over a fake identity whose name-change
// answers arrive through a pumped main-thread dispatcher, as the engine adapter delivers them.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Kelvora/HSM/Testing/HSMHarness.h>
#include <Kelvora/Identity/Testing/FakeIdentityService.h>
#include <TelemetryTestSupport.h>

#include "ZibbleRaiders/HSM/Identity/Module.h"
#include "ZibbleRaiders/HSM/Identity/Profile/ProfilePopups.h"

#include <Engine/GameObject.h>
#include <Engine/Localization.h>
#include <Engine/UI/InputField.h>
#include <Engine/UI/Text.h>
#include <Kelvora/Analytics/Analytics.h>
#include <Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h>
#include <ZibbleRaiders/Analytics/AnalyticsManager.h>

namespace ProfilePopupsTests {
namespace {

using Kelvora::HSM::Testing::HSMHarness;
using ZibbleRaiders::HSM::IIdentity;
using ZibbleRaiders::HSM::NameChangeContext;
using ZibbleRaiders::HSM::NameChangePopup;
using ZibbleRaiders::HSM::ProfilePopup;
using ZibbleRaiders::UI::UIStyleButton;

// Answers a name change on the next drain: success renames the player (with a post-fix, as the
// new id token does); otherwise the answer the test set.
class NamingIdentity final : public Kelvora::Identity::Testing::FakeIdentityService {
 public:
  enum class Answer { Success, Profanity, Error };
  // Holds the answers until Popups::Pump drains it, which lets a test look at the state between
  // request and answer.
  std::shared_ptr<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher> Dispatcher =
      std::make_shared<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>();
  Answer Reply = Answer::Success;
  std::int64_t ErrorStatus = 400;
  std::string ErrorText;
  std::vector<std::string> Requested;

  void ChangeUsername(const std::string& username,
                      Kelvora::Identity::Client::Abstractions::Callback onSuccess,
                      Kelvora::Identity::Client::Abstractions::Callback onContainsProfanity,
                      Kelvora::Identity::Client::Abstractions::ErrorCallback onError) override {
    // Recorded at once, so a test can check the request before its answer is delivered.
    Requested.push_back(username);
    // The name and the callbacks are captured by value, because the caller's arguments may be gone
    // when the queue is drained. Reply and the error fields are read through this, so the values
    // at the time of the drain count.
    Dispatcher->Dispatch([=, this] {
      switch (Reply) {
        case Answer::Success:
          // The rename comes before the callback, so code that reads the identity on success
          // already sees the new name: a request for "TRINITY" leaves "TRINITY#0042".
          Who.Username = username + "#0042";
          return onSuccess();
        case Answer::Profanity:
          return onContainsProfanity();
        case Answer::Error:
          return onError(ErrorStatus, ErrorText);
      }
    });
  }
};

// Stands in for the sender of analytics and keeps the serialized text of each event, so the tests
// check the content in its sent form.
class RecordingAnalytics final : public Kelvora::Analytics::Abstractions::IAnalytics {
 public:
  std::vector<std::string> Bodies;
  void FireAndForget(const Kelvora::Analytics::Abstractions::IAnalyticsEvent& evt) override {
    Bodies.push_back(Kelvora::Analytics::Analytics::Serialize(evt));
  }
  // The screens of the menu navigations, in order.
  std::vector<std::string> Screens() const {
    // Events without a "Screen" member add nothing, so other telemetry does not disturb the
    // comparison with an expected list.
    std::vector<std::string> screens;
    for (const auto& body : Bodies)
      for (const auto& screen : TelemetryTest::MembersNamed(body, "Screen"))
        screens.push_back(screen.get<std::string>());
    return screens;
  }
};

// Supplies fixed or empty values for what the analytics manager asks about the player. The
// delegates are returned by reference and therefore have to be members. InventoryUpdated and
// SignedIn share one, which works because this class never raises either.
class NoSources final : public ZibbleRaiders::Analytics::ITelemetrySources {
 public:
  ZibbleRaiders::Analytics::IdentitySnapshot GetIdentity() const override { return {}; }
  std::chrono::system_clock::time_point IdentityTimeNow() const override { return {}; }
  std::string FullVersion() const override { return "1.0.0.1"; }
  ZibbleRaiders::Analytics::Wallet GetWallet() const override { return {}; }
  bool IsPayingUser() const override { return false; }
  std::string SelectedLocaleName() const override { return "en"; }
  Zr::MulticastDelegate<void()>& InventoryUpdated() override { return m_none; }
  Zr::MulticastDelegate<void()>& SignedIn() override { return m_none; }
  Zr::MulticastDelegate<void(const std::string&)>& SelectedLocaleChanged() override { return m_locale; }

 private:
  Zr::MulticastDelegate<void()> m_none;
  Zr::MulticastDelegate<void(const std::string&)> m_locale;
};

// Field, status line, confirm and random-name buttons; the field's change event and the random
// button reach the popup, the confirm button takes the popup's exit "Confirm".
const char* NameChangeTemplate = R"json({"name":"NameChange","components":[
  {"type":"ZibbleRaiders.UI.StyleSystem.UIStyleContainer"},
  {"type":"ZibbleRaiders.HSM.NameChangePopup","fields":{
    "m_nameInputField":{"ref":"Field"},"m_nameChangeStatusText":{"ref":"Status"},
    "m_confirmButton":{"ref":"Confirm"},
    "m_playerNames":{"Adjectives":["brave"],"Nouns":["otter"]}}}],
  "children":[
    {"name":"Field","components":[{"type":"Engine.UI.InputField","fields":{"m_textComponent":{"ref":"Field/Shown"},
      "m_onValueChanged":[{"target":{"ref":""},"method":"OnInputFieldValueChanged"}]}}],
     "children":[{"name":"Shown","components":[{"type":"Engine.UI.Text"}]}]},
    {"name":"Status","components":[{"type":"Engine.UI.Text"}]},
    {"name":"Confirm","components":[{"type":"ZibbleRaiders.UI.UIStyleButton","fields":{
      "m_onClick":[{"target":{"ref":""},"method":"OnExitState","argument":"Confirm"}]}}]},
    {"name":"Random","components":[{"type":"ZibbleRaiders.UI.UIStyleButton","fields":{
      "m_onClick":[{"target":{"ref":""},"method":"RandomizeName"}]}}]}]})json";

// Google is authored inactive while Apple and the hint are active. A visible Google button
// therefore proves that the popup switched it on, and a hidden hint that the popup switched it
// off.
const char* ProfileTemplate = R"json({"name":"Profile","components":[
  {"type":"ZibbleRaiders.UI.StyleSystem.UIStyleContainer"},
  {"type":"ZibbleRaiders.HSM.ProfilePopup","fields":{
    "m_accountLinkingText":{"ref":"Hint"},"m_googleLinkingButton":{"ref":"Google"},"m_appleLinkingButton":{"ref":"Apple"}}}],
  "children":[
    {"name":"Hint","components":[{"type":"Engine.UI.Text"}]},
    {"name":"Google","active":false,"components":[{"type":"ZibbleRaiders.UI.UIStyleButton"}]},
    {"name":"Apple","components":[{"type":"ZibbleRaiders.UI.UIStyleButton"}]}]})json";

// The name-change popup opens at "Start"; its "Confirm" goes to the request, whose exits leave
// the graph. The outer screen holds the name-change context.
const char* NameChangeGraph = R"json({"entryPoints":["Start"],"exitPoints":["Success","Error"],
  "screen":"Screens/Names",
  "entryConnections":[{"point":"Start","targets":[{"state":"Popup","entry":"Open"}]}],
  "states":[
    {"name":"Popup","inline":{"entryPoints":["Open"],"exitPoints":["Confirm"],"screen":"Screens/NameChange"},
     "exits":[{"point":"Confirm","targets":[{"state":"Request","entry":"Entry"}]}]},
    {"name":"Request","class":"ZibbleRaiders.HSM.RequestNameChange","exits":[
      {"point":"Success","targets":[{"state":"Parent","entry":"Success"}]},
      {"point":"Error","targets":[{"state":"Parent","entry":"Error"}]}]}]})json";

// Builds the popups' world with the fake identity and the recording analytics behind it. Set up
// the fakes, open one of the graphs, then act through Field and Click and call Pump to deliver
// answers. The service factories capture this, which stays valid because the unique_ptr member
// rules out copies and the declared destructor suppresses moves. The harness is declared last and
// so destroyed first, before the fakes it uses.
struct Popups {
  std::shared_ptr<NamingIdentity> Identity = std::make_shared<NamingIdentity>();
  std::shared_ptr<RecordingAnalytics> Sent = std::make_shared<RecordingAnalytics>();
  std::unique_ptr<HSMHarness> Harness;

  explicit Popups(const std::string& username = "Guest#4711", bool googleLink = false) {
    // Filled in before the harness exists, so the popup finds the intended player on its first
    // entry.
    Identity->Who.Username = username;
    Identity->Who.GoogleLink = googleLink;
    // A real manager over the recording sender: the events pass through the production code and
    // end up in Sent.
    auto analytics = std::make_shared<ZibbleRaiders::Managers::AnalyticsManager>(
        Sent, std::make_shared<NoSources>(), std::make_shared<ZibbleRaiders::Analytics::ApplicationEvents>(),
        std::make_shared<ZibbleRaiders::Managers::AnalyticsPlatform>(
            ZibbleRaiders::Managers::AnalyticsPlatform{std::make_shared<TelemetryTest::FixedDevice>(),
                                                       "1.0.0"}));
    Harness = std::make_unique<HSMHarness>(
        std::vector<const Zr::Module*>{&ZibbleRaiders::HSM::Identity::Module()},
        [this, analytics](Kelvora::DependencyInjection::IServiceCollection& services) {
          // The container hands out the same object that the test holds, so changes to Who or
          // Reply reach the states directly.
          services.AddSingleton<IIdentity>(
              [this](auto&) { return std::static_pointer_cast<IIdentity>(Identity); });
          services.AddSingleton<ZibbleRaiders::Managers::AnalyticsManager>(
              [analytics](auto&) { return analytics; });
          // Harness is still null while its constructor runs. Capturing this and reading the
          // member inside the factory works because the factory is called later, once the
          // assignment is done.
          services.AddSingleton<Zr::Engine::Localization>([this](auto&) {
            return std::make_shared<Zr::Engine::Localization>(Harness->World().Log(),
                                                              Harness->World().Assets());
          });
        });
    Harness->AddText("Localization/Locales",
                     R"({"default":"en","locales":[{"code":"en","name":"English"}],"tables":["General"]})");
    // The texts all differ, so a status line identifies the key it came from. "{0}" takes the
    // status code.
    Harness->AddText("Localization/General", R"json({"name":"General","entries":{
        "FreeNameChange":{"en":"Your first name change is free"},"ConfirmNameChange":{"en":"Confirm your new name"},
        "NameEmptyError":{"en":"Pick a name"},"NameSameError":{"en":"That is your name"},
        "NameProfanityError":{"en":"Not that name"},"NameSpecialCharError":{"en":"Letters and digits only"},
        "SomethingWentWrongWithCode":{"en":"Something went wrong ({0})"}}})json");
    Harness->AddText("Screens/Names", R"({"name":"Names","components":[
        {"type":"Kelvora.HSM.StateHandlers.EngineStateBinding"},{"type":"ZibbleRaiders.HSM.NameChangeContext"}]})");
    // Registered under a name that a test can register again with a changed template, as long as
    // it does so before opening the popup.
    Harness->AddText("Screens/NameChange", NameChangeTemplate);
    Harness->AddText("Screens/Profile", ProfileTemplate);
  }

  void OpenNameChange() {
    Harness->AddText("Root", NameChangeGraph);
    Harness->Start("Root", "Start");
  }
  // This graph has no exits and no outer screen, since the profile popup is examined only while it
  // is open.
  void OpenProfile() {
    Harness->AddText("Root", R"({"entryPoints":["Start"],
      "entryConnections":[{"point":"Start","targets":[{"state":"Profile","entry":"Open"}]}],
      "states":[{"name":"Profile","inline":{"entryPoints":["Open"],"screen":"Screens/Profile"}}]})");
    Harness->Start("Root", "Start");
  }
  // The queue is drained before the frame runs, so an answer and the transition it causes are both
  // handled within one call.
  void Pump() {
    Identity->Dispatcher->Drain();
    Harness->Tick();
  }

  template <class T>
  T& Find() {
    // Includes inactive objects and takes the first match; at(0) throws if there is none, for
    // instance before a graph has been opened.
    return *Harness->World().FindObjectsOfType<T>(true).at(0);
  }
  Zr::Engine::GameObject& Object(const std::string& name) {
    // Searches by way of the transforms, inactive ones included, so that the hidden Google button
    // is found too. The first object with the name wins, so names must be unique among the open
    // screens.
    for (auto* transform : Harness->World().FindObjectsOfType<Zr::Engine::Transform>(true))
      if (transform->GetGameObject().Name() == name) return transform->GetGameObject();
    throw std::runtime_error("no object " + name);
  }
  UIStyleButton& Button(const std::string& name) { return *Object(name).GetComponent<UIStyleButton>(); }
  // A primary click, which a button takes only while it is interactable.
  void Click(const std::string& name) {
    // Goes through the button's own pointer handler and not straight to the popup's method, so the
    // click meets the same checks as a player's.
    Zr::Engine::UI::PointerEventData data;
    Button(name).OnPointerClick(data);
  }
  Zr::Engine::UI::InputField& Field() { return Find<Zr::Engine::UI::InputField>(); }
  std::string Status() { return Object("Status").GetComponent<Zr::Engine::UI::Text>()->GetText(); }
  ZibbleRaiders::HSM::INameChangeContext& Context() { return Find<NameChangeContext>(); }
  // Nothing but information is logged unless a test expects a fault.
  bool ExpectFaults = false;
  ~Popups() {
    if (ExpectFaults) return;
    // The harness is still alive in the destructor's body. EXPECT is needed here, as gtest's fatal
    // assertions return from the function and cannot be used in a destructor.
    for (const auto& line : Harness->Logs()) EXPECT_EQ(line.rfind("info:", 0), 0u) << line;
  }
  bool Left(const std::string& exit) const {
    for (const auto& line : Harness->Trace())
      if (line == "exit Root (" + exit + ")") return true;
    return false;
  }
};

TEST(NameChangePopup, EntryShowsTheNameWithoutItsPostFixAndReportsTheScreen) {
  Popups popups("Neo#0001");
  popups.OpenNameChange();
  EXPECT_EQ(popups.Field().GetText(), "Neo");
  EXPECT_EQ(popups.Field().TextComponent()->GetText(), "Neo");
  EXPECT_EQ(popups.Context().NewName(), "Neo");
  EXPECT_EQ(popups.Status(), "Your first name change is free");
  // The field holds the current name, "Neo" from "Neo#0001", so there is nothing to confirm yet.
  EXPECT_FALSE(popups.Button("Confirm").Interactable());
  // The comparison covers the whole list: the screen must be reported exactly once, with no other
  // beside it.
  EXPECT_EQ(popups.Sent->Screens(), std::vector<std::string>{"NameChangePopup"});
}

// A lower-case name is shown as it is on entry; only what the player types is filtered.
TEST(NameChangePopup, TypedTextIsFilteredAndTheConfirmButtonFollowsIt) {
  struct Case {
    std::string typed;
    std::string name;
    bool interactable;
  };
  // In "ab c!1" the space and the exclamation mark go and the letters are raised, which leaves
  // "ABC1". "Zoë-7" loses the bytes of "ë" and the hyphen and becomes "ZO7".
  const std::vector<Case> cases{
      {"ab c!1", "ABC1", true},
      {"neo", "NEO", true},  // upper-cased it differs from "Neo"
      {"", "", true},        // empty differs too: the request refuses it
      {"  !?", "", true},
      {"Zoë-7", "ZO7", true},  // bytes outside the alphabet go, whatever they encode
  };
  for (const auto& k : cases) {
    // A fresh popup for each case, so the status line starts from the entry text and its change
    // can be put down to this input.
    Popups popups("Neo#0001");
    popups.OpenNameChange();
    // Setting the text raises the field's change event, which the template connects to the popup.
    // The popup stores the filtered name in the context and writes it back into the field.
    popups.Field().SetText(k.typed);
    EXPECT_EQ(popups.Context().NewName(), k.name) << k.typed;
    EXPECT_EQ(popups.Field().GetText(), k.name) << k.typed;
    EXPECT_EQ(popups.Button("Confirm").Interactable(), k.interactable) << k.typed;
    EXPECT_EQ(popups.Status(), "Confirm your new name") << k.typed;
  }
  // Typing the current name back leaves the button off and the status line as it was.
  Popups popups("NEO#0001");
  popups.OpenNameChange();
  // "neo" is filtered to "NEO", which equals the current name here. With "Neo#0001" above, the
  // same input counted as a change.
  popups.Field().SetText("neo");
  EXPECT_EQ(popups.Context().NewName(), "NEO");
  EXPECT_FALSE(popups.Button("Confirm").Interactable());
  EXPECT_EQ(popups.Status(), "Your first name change is free");
}

TEST(NameChangePopup, ARandomNameComesFromTheAuthoredLists) {
  Popups popups;
  popups.OpenNameChange();
  // With one adjective and one noun the choice has a single result: "brave" and "otter" are joined
  // and upper-cased to "BRAVEOTTER".
  popups.Click("Random");
  EXPECT_EQ(popups.Context().NewName(), "BRAVEOTTER");
  EXPECT_EQ(popups.Field().GetText(), "BRAVEOTTER");
  EXPECT_TRUE(popups.Button("Confirm").Interactable());
  EXPECT_EQ(popups.Status(), "Confirm your new name");
  // A player who already carries that name has nothing to confirm.
  Popups named("BRAVEOTTER#0042");
  named.OpenNameChange();
  // The draw gives "BRAVEOTTER" again, which equals the name without its "#0042", so the popup
  // must treat it as unchanged.
  named.Click("Random");
  EXPECT_FALSE(named.Button("Confirm").Interactable());
  EXPECT_EQ(named.Status(), "Your first name change is free");
  // Without nouns there is no random name: the typed one stays.
  Popups noNouns;
  std::string withoutNouns = NameChangeTemplate;
  const std::string nouns = R"("Nouns":["otter"])";
  // If the template's wording changes and the text is not found, replace throws std::out_of_range,
  // so the test cannot silently go on with the nouns still in place.
  withoutNouns.replace(withoutNouns.find(nouns), nouns.size(), R"("Nouns":[])");
  // Replaces the template under the same name, and has to do so before the popup is opened from
  // it.
  noNouns.Harness->AddText("Screens/NameChange", withoutNouns);
  noNouns.OpenNameChange();
  // Typing first gives the context a name that differs from the entry value, so a failed draw that
  // cleared or reset it would show.
  noNouns.Field().SetText("neo");
  noNouns.Click("Random");
  EXPECT_EQ(noNouns.Context().NewName(), "NEO");
  EXPECT_EQ(noNouns.Field().GetText(), "NEO");
}

TEST(NameChangePopup, ConfirmingRequestsTheNameAndShowsTheOutcome) {
  using Answer = NamingIdentity::Answer;
  // The reply and error text drive the fake. The exit, the status line and the button state are
  // what the flow and the popup must make of them.
  struct Case {
    Answer reply;
    std::string errorText;
    const char* exit;
    std::string status;
    bool interactableAfter;
  };
  const std::vector<Case> cases{
      {Answer::Success, "", "Success", "", false},  // the new name is now the current one
      {Answer::Profanity, "", "Error", "Not that name", true},
      {Answer::Error, "Special characters are not allowed", "Error", "Letters and digits only", true},
      {Answer::Error, "Too long", "Error", "Something went wrong (400)", true},
  };
  for (const auto& k : cases) {
    Popups popups;
    popups.Identity->Reply = k.reply;
    popups.Identity->ErrorText = k.errorText;
    popups.OpenNameChange();
    // Fetched while the popup is open and kept, because it is called again below after the graph
    // has been left.
    auto& popup = popups.Find<NameChangePopup>();
    popups.Field().SetText("trinity");
    popups.Click("Confirm");
    // The click runs through the popup's exit into the request state without a frame in between,
    // so the name is already recorded here, filtered to "TRINITY".
    EXPECT_EQ(popups.Identity->Requested, std::vector<std::string>{"TRINITY"});
    EXPECT_FALSE(popups.Left(k.exit));  // the answer has not been pumped yet
    popups.Pump();
    EXPECT_TRUE(popups.Left(k.exit)) << k.status;
    // This graph leaves on either outcome and has no way back to the popup, so the test itself
    // makes the call that shows the result.
    popup.OnNameChangeResult();
    // On success the request stores an empty message, which clears the line. "Too long" matches no
    // known text, so the general message is filled with the fake's default status, 400.
    EXPECT_EQ(popups.Status(), k.status);
    // After success the identity is "TRINITY#0042" and the context still holds "TRINITY", so the
    // names agree and the button goes off. After a refusal they differ and it stays on.
    EXPECT_EQ(popups.Button("Confirm").Interactable(), k.interactableAfter) << k.status;
  }
}

// The flow's way back from a refusal: the popup at its result entry shows the refusal and keeps
// what was typed, so the player can mend it.
TEST(NameChangePopup, BackFromARefusalItShowsWhyAndKeepsTheTypedName) {
  Popups popups;
  popups.Identity->Reply = NamingIdentity::Answer::Profanity;
  // Differs from the shared graph in two ways: the popup has a second entry, "Result", and the
  // request's "Error" exit leads there and not out of the graph.
  popups.Harness->AddText("Root", R"json({"entryPoints":["Start"],"exitPoints":["Success"],
    "screen":"Screens/Names",
    "entryConnections":[{"point":"Start","targets":[{"state":"Popup","entry":"Open"}]}],
    "states":[
      {"name":"Popup","inline":{"entryPoints":["Open","Result"],"exitPoints":["Confirm"],"screen":"Screens/NameChange"},
       "exits":[{"point":"Confirm","targets":[{"state":"Request","entry":"Entry"}]}]},
      {"name":"Request","class":"ZibbleRaiders.HSM.RequestNameChange","exits":[
        {"point":"Success","targets":[{"state":"Parent","entry":"Success"}]},
        {"point":"Error","targets":[{"state":"Popup","entry":"Result"}]}]}]})json");
  // Started directly, since OpenNameChange would register its own graph under "Root".
  popups.Harness->Start("Root", "Start");
  popups.Field().SetText("trinity");
  popups.Click("Confirm");
  // This one call delivers the refusal, leaves the request through "Error" and enters the popup
  // again at "Result".
  popups.Pump();
  EXPECT_EQ(popups.Status(), "Not that name");
  EXPECT_EQ(popups.Field().GetText(), "TRINITY");
  // The context sits on the outer screen, so the name is kept there while the popup is closed
  // during the request.
  EXPECT_EQ(popups.Context().NewName(), "TRINITY");
  EXPECT_TRUE(popups.Button("Confirm").Interactable());
}

// Nothing to confirm on entry: a click on the disabled button sends nothing.
TEST(NameChangePopup, TheUnchangedNameIsNeverSent) {
  Popups popups;
  popups.OpenNameChange();
  popups.Click("Confirm");
  // Had the click been accepted, an answer would be waiting in the queue and would arrive now.
  popups.Pump();
  EXPECT_TRUE(popups.Identity->Requested.empty());
  // Needed beside the check above: the request state refuses an unchanged name by itself, without
  // calling the identity, so an empty list alone would not show that the click was ignored.
  EXPECT_FALSE(popups.Left("Error"));
}

TEST(NameChangePopup, WithoutTheContextTheTemplateIsAConfigurationFault) {
  Popups popups;
  // Set before the start, because the destructor would otherwise fail the test for the fault lines
  // it is meant to produce.
  popups.ExpectFaults = true;
  // Unlike the shared graph, this one names no outer screen, so there is no NameChangeContext for
  // the popup to find.
  popups.Harness->AddText("Root", R"({"entryPoints":["Start"],
      "entryConnections":[{"point":"Start","targets":[{"state":"Popup","entry":"Open"}]}],
      "states":[{"name":"Popup","inline":{"entryPoints":["Open"],"screen":"Screens/NameChange"}}]})");
  // The fault may leave Start as an exception or be caught on the way and logged. Either counts,
  // so the test does not depend on where it is handled.
  bool reported = false;
  try {
    popups.Harness->Start("Root", "Start");
  } catch (const Zr::AssertionFailedException& e) {
    reported = e.Message() == "Unable to retrieve INameChangeContext";
  }
  for (const auto& line : popups.Harness->Logs())
    reported = reported || line.find("Unable to retrieve INameChangeContext") != std::string::npos;
  EXPECT_TRUE(reported);
}

TEST(ProfilePopup, TheGoogleButtonShowsOnlyWhileNoGoogleAccountIsLinked) {
  Popups unlinked("Neo#0001", false);
  unlinked.OpenProfile();
  EXPECT_TRUE(unlinked.Object("Google").ActiveSelf());
  // Visibility and interactability are separate settings, so both are checked in each state.
  EXPECT_TRUE(unlinked.Button("Google").Interactable());
  EXPECT_TRUE(unlinked.Object("Hint").ActiveSelf());
  EXPECT_EQ(unlinked.Sent->Screens(), std::vector<std::string>{"ProfilePopup"});

  // A link made from the popup shows once the flow reports its result.
  unlinked.Identity->Who.GoogleLink = true;
  // The popup is told by hand, as this graph has no linking state that would report a result.
  unlinked.Find<ProfilePopup>().OnAccountLinkResult();
  EXPECT_FALSE(unlinked.Object("Google").ActiveSelf());
  EXPECT_FALSE(unlinked.Button("Google").Interactable());
  EXPECT_FALSE(unlinked.Object("Hint").ActiveSelf());
  EXPECT_TRUE(unlinked.Object("Apple").ActiveSelf());  // left as authored

  Popups linked("Neo#0001", true);
  linked.OpenProfile();
  EXPECT_FALSE(linked.Object("Google").ActiveSelf());
  EXPECT_FALSE(linked.Button("Google").Interactable());
  // Here the link exists before the popup opens, so hiding the hint, which is authored active,
  // must already happen on entry and not wait for a link result.
  EXPECT_FALSE(linked.Object("Hint").ActiveSelf());
}

}  // namespace
}  // namespace ProfilePopupsTests
