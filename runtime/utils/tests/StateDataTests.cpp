// Configurable code states read their JSON instance data into their own fields.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Kelvora/HSM/Runtime/HSM.h"
#include "ZibbleRaiders/Utils/HSM/HSMClassStateWithGenericData.h"
#include "Zr/Log.h"

namespace {

// Checks how JSON instance data fills a state's reflected fields. Initialized registers the
// module, builds a Configured with recognisable defaults and hands it the text, while Logged
// collects the messages logged meanwhile. A field that still holds its default therefore shows
// that the data did not touch it.
class Configured : public ZibbleRaiders::HSMClassStateWithGenericData {
 public:
  std::string Key = "default-key";
  int Count = 7;
  bool Enabled = true;
  static void Reflect(Zr::ClassBuilder<Configured>& c) {
    c.Name("Tests.Configured")
        .Base<ZibbleRaiders::HSMClassStateWithGenericData>()
        .Field<&Configured::Key>("Key")
        .Field<&Configured::Count>("Count")
        .Field<&Configured::Enabled>("Enabled");
  }
};

const Zr::Module& StatesModule() {
  return Zr::Registry::Instance().DefineModule("Tests.States", {&ZibbleRaiders::HSMModule()},
                                               [](Zr::ModuleBuilder& m) { m.Class<Configured>(); });
}

struct Logged {
  std::vector<std::string> Lines;
  Logged() {
    // The handler captures this, so the destructor has to remove it before Lines is gone.
    Zr::SetLogHandler([this](Zr::LogLevel, std::string_view m) { Lines.emplace_back(m); });
  }
  ~Logged() { Zr::SetLogHandler(nullptr); }
};

std::unique_ptr<Configured> Initialized(const std::string& data) {
  StatesModule();
  auto state = std::make_unique<Configured>();
  // Static, so the binding still exists after the state has been returned to the test.
  static Kelvora::HSM::StateHandlers::HSMSimpleStateBinding binding;
  state->Initialize(binding, nullptr, data);
  return state;
}

TEST(HSMClassStateWithGenericData, InstanceDataOverwritesOnlyTheNamedFields) {
  Logged log;
  auto some = Initialized(R"({"Count": 3, "Unknown": 1})");
  EXPECT_EQ(some->Count, 3);
  EXPECT_EQ(some->Key, "default-key");
  EXPECT_TRUE(some->Enabled);
  auto none = Initialized("");
  EXPECT_EQ(none->Count, 7);
  EXPECT_TRUE(log.Lines.empty());
}

TEST(HSMClassStateWithGenericData, BadDataIsLoggedAndChangesNothing) {
  // Truncated JSON, a wrong type after a valid Key, and an array in place of an object. The second
  // case proves that Key is not kept when Count fails.
  const char* cases[] = {R"({"Count": )", R"({"Key": "changed", "Count": "many"})", "[1, 2]"};
  for (const char* data : cases) {
    SCOPED_TRACE(data);
    // Built anew for each case, so the count of one line below never includes an earlier case.
    Logged log;
    auto state = Initialized(data);
    EXPECT_EQ(state->Key, "default-key");
    EXPECT_EQ(state->Count, 7);
    ASSERT_EQ(log.Lines.size(), 1u);
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(log.Lines[0].rfind(std::string("Failed to deserialize: ") + data + " ", 0), 0u) << log.Lines[0];
  }
}

TEST(SerializationUtility, MissingObjectIsAnArgumentError) {
  try {
    ZibbleRaiders::Utils::SerializationUtility::Deserialize("{}", static_cast<Configured*>(nullptr));
    FAIL();
  } catch (const Zr::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), "obj");
  }
}

}  // namespace
