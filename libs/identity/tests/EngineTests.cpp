// The engine adapter and the token files.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Engine/DataFolder.h>
#include <Engine/World.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <Kelvora/Identity/Client/Engine/EngineIdentityService.h>
#include <Kelvora/Identity/Client/Engine/EngineTokenStorage.h>

#include "IdentityTestSupport.h"

namespace IdentityTests {
namespace {

using Client::Engine::EngineIdentityService;
using Client::Engine::EngineTokenStorage;
using Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher;

// A private persistent data folder for one test.
struct DataFolder {
  // The constructor points the engine's data path here, and that setting is shared by the process.
  // Create the folder before any token path is worked out, and keep only one alive at a time.
  std::filesystem::path Path;
  DataFolder() {
    // The process id separates test runs going on at once, and the random number separates the
    // folders within one process.
    Path = std::filesystem::temp_directory_path() /
           ("zr-identity-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(Path);
    Zr::Engine::SetPersistentDataPath(Path);
  }
  ~DataFolder() {
    // With an error code, remove_all reports a failed deletion without throwing, which matters
    // inside a destructor.
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  // A missing file reads as empty text, so use exists() where the difference matters.
  std::string Read(const std::string& name) const {
    std::ifstream in(Path / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& name, const std::string& text) const {
    // The temporary stream closes at the end of the statement, so the text is on file before the
    // next step reads it.
    std::ofstream(Path / name, std::ios::binary) << text;
  }
};

// Drains until `done` holds (workers run meanwhile); false after five seconds.
bool DrainUntil(MainThreadDispatcher& dispatcher, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < end) {
    dispatcher.Drain();
    if (done()) return true;
    std::this_thread::sleep_for(100us);
  }
  // One last look, for work that a worker finished during the final sleep.
  return done();
}

// Drains before asking for the result, because the storage's file work is queued for this very
// thread and can't run while the thread waits.
template <class T>
T Finish(MainThreadDispatcher& dispatcher, const Threading::Task<T>& task) {
  EXPECT_TRUE(DrainUntil(dispatcher, [&] { return task.IsCompleted(); }));
  return task.Result();
}

// The names are pinned as literals because saved tokens are found only by them; a changed hash
// would leave existing files behind unread. The tests below use the same literals.
TEST(TokenFiles, NamesAreTheHashOfTheKeysCodeUnits) {
  EXPECT_EQ(EngineTokenStorage::FileName("refreshToken"), "474634918.dat");
  EXPECT_EQ(EngineTokenStorage::FileName("idToken"), "1133165132.dat");
  EXPECT_EQ(EngineTokenStorage::FileName("login-type"), "1524364418.dat");
  EXPECT_EQ(EngineTokenStorage::FileName(""), "371857150.dat");
  // The last unit counts whether it stands at an odd or an even position.
  EXPECT_NE(EngineTokenStorage::FileName("abc"), EngineTokenStorage::FileName("abd"));
  EXPECT_NE(EngineTokenStorage::FileName("abcd"), EngineTokenStorage::FileName("abce"));
}

// Takes one token through save, load and delete, with the login type kept in a file of its own.
TEST(TokenFiles, StoredValuesRoundTripOnTheMainThreadWithOwnerOnlyFiles) {
  DataFolder folder;
  auto dispatcher = std::make_shared<MainThreadDispatcher>();
  EngineTokenStorage storage(dispatcher);
  Finish(*dispatcher, storage.SaveLoginTypeAsync(Api::LoginType::Google));
  EXPECT_EQ(folder.Read("1524364418.dat"), "Google");
  // The file work waits for the drain, even when asked on the main thread.
  auto saved = storage.SaveAsync("refreshToken", "r-1");
  EXPECT_FALSE(saved.IsCompleted());
  Finish(*dispatcher, saved);
  struct stat info {};
  ASSERT_EQ(::stat((folder.Path / "474634918.dat").c_str(), &info), 0);
  // The mask drops the file type bits; 0600 is read and write for the owner and nothing for anyone
  // else.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const auto loaded = Finish(*dispatcher, storage.TryLoadAsync("refreshToken"));
  EXPECT_TRUE(loaded.Success);
  EXPECT_EQ(loaded.Token, "r-1");
  EXPECT_EQ(loaded.LoginType, Api::LoginType::Google);
  // An empty file is no token, and still tells the login type.
  folder.Write("1133165132.dat", "");
  // The login type saved at the start comes back even when the token itself is missing.
  const auto empty = Finish(*dispatcher, storage.TryLoadAsync("idToken"));
  EXPECT_FALSE(empty.Success);
  EXPECT_EQ(empty.LoginType, Api::LoginType::Google);
  Finish(*dispatcher, storage.DeleteAsync("refreshToken"));
  Finish(*dispatcher, storage.DeleteAsync("refreshToken"));  // nothing to delete: completes all the same
  EXPECT_FALSE(std::filesystem::exists(folder.Path / "474634918.dat"));
}

// Names must match exactly, so a lower-case name or a trailing newline gives None, as does empty
// text. The digit 4 is read as the value of the enumerator.
TEST(TokenFiles, TheLoginTypeParsesByNameWithCaseOrByNumber) {
  EXPECT_EQ(EngineTokenStorage::ParseLoginType("Google"), Api::LoginType::Google);
  EXPECT_EQ(EngineTokenStorage::ParseLoginType("google"), Api::LoginType::None);
  EXPECT_EQ(EngineTokenStorage::ParseLoginType("4"), Api::LoginType::Apple);
  EXPECT_EQ(EngineTokenStorage::ParseLoginType(""), Api::LoginType::None);
  EXPECT_EQ(EngineTokenStorage::ParseLoginType("Guest\n"), Api::LoginType::None);
}

// Both operations are requested off the main thread and carried out by its drain. Only the load is
// waited for: it can see id-1 only if the save ran before it.
TEST(TokenFiles, ASaveAndALoadFromAWorkerRunInOrder) {
  DataFolder folder;
  auto dispatcher = std::make_shared<MainThreadDispatcher>();
  EngineTokenStorage storage(dispatcher);
  Threading::Task<Client::TokenLoadResult> load;
  std::thread worker([&] {
    storage.SaveAsync("idToken", "id-1");
    load = storage.TryLoadAsync("idToken");
  });
  // The join also makes the worker's assignment to load visible to this thread.
  worker.join();
  EXPECT_EQ(Finish(*dispatcher, load).Token, "id-1");
}

TEST(TokenFiles, AFailingFileOperationFaultsItsTask) {
  DataFolder folder;
  auto dispatcher = std::make_shared<MainThreadDispatcher>();
  EngineTokenStorage storage(dispatcher);
  std::filesystem::create_directories(folder.Path / "474634918.dat");  // a folder where the file goes
  auto load = storage.TryLoadAsync("refreshToken");
  // Drained directly and not through Finish, since the task is expected to fault and has no result
  // to hand back.
  DrainUntil(*dispatcher, [&] { return load.IsCompleted(); });
  EXPECT_TRUE(load.IsFaulted());
  EXPECT_THROW(EngineTokenStorage(nullptr), Zr::ArgumentNullException);
}

// Kills a child process in the middle of its writes and reads the file from the parent. Either the
// old or the new text may be there, but never a mixture or a part of one.
TEST(TokenFiles, AProcessKilledWhileWritingLeavesThePreviousTokenReadable) {
  DataFolder folder;
  const std::filesystem::path file = EngineTokenStorage::GetPath("refreshToken");
  const std::string previous(4096, 'p');
  Client::Engine::WriteFile(file, previous);
  // The 4 MiB text takes long enough to write for a kill to land inside the write. Its length and
  // letter both differ from the previous 4096 bytes.
  const std::string next(4 * 1024 * 1024, 'n');
  for (int round = 0; round < 5; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The loop has no exit, so the child never goes on into the rest of the test. The parent
      // waits 2, 5, 8, 11 and 14 ms over the five rounds, which moves the point of the kill.
      for (;;) Client::Engine::WriteFile(file, next);  // killed somewhere in here
    }
    ::usleep(2000 + round * 3000);
    ::kill(child, SIGKILL);
    // Waiting for the child makes sure that it has ended before the file is read, and leaves no
    // zombie process.
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string text;
    ASSERT_TRUE(Client::Engine::TryReadFile(file, text));
    EXPECT_TRUE(text == previous || text == next) << "torn file of " << text.size() << " bytes";
    // Restores the old text so that every round starts from the same complete file.
    Client::Engine::WriteFile(file, previous);
  }
}

// --- the adapter ----------------------------------------------------------------------------------

struct Adapter {
  // Members are destroyed in reverse order, so the folder goes last, after the services that use
  // its files. The world likewise outlives the provider, which was built with a pointer to it.
  DataFolder Folder;
  Zr::Engine::World World;
  std::shared_ptr<MainThreadDispatcher> Dispatcher = std::make_shared<MainThreadDispatcher>();
  std::shared_ptr<FakeHttpTransport> Http = std::make_shared<FakeHttpTransport>();
  std::shared_ptr<ManualScheduler> Scheduler = std::make_shared<ManualScheduler>();
  std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> Provider;
  std::shared_ptr<EngineIdentityService> Engine;
  std::shared_ptr<Client::IdentityService> Core;

  Adapter() {
    TestModule();
    Client::Engine::Module();
    // Set before the start below, because starting the service already asks for the server's time.
    Http->On("GET", "/api/identity/time",
             [](const HttpRequest&) { return FakeHttpTransport::Text(200, "1700000000000"); });
    Kelvora::DependencyInjection::EngineServiceCollection services(&World);
    using Kelvora::Engine::MainThreadDispatcher::Abstractions::IMainThreadDispatcher;
    // The factories return the fixture's own instances, so the test drains, answers and inspects
    // the same objects that the services use.
    services.AddSingleton<IMainThreadDispatcher, MainThreadDispatcher>([d = Dispatcher](auto&) { return d; });
    Client::Engine::AddEngineIdentity(services);
    services.AddSingleton<Zr::Services::IHttpTransport, Zr::Services::IHttpTransport>(
        [h = Http](auto&) -> std::shared_ptr<Zr::Services::IHttpTransport> { return h; });
    services.AddSingleton<Threading::IScheduler, ManualScheduler>([s = Scheduler](auto&) { return s; });
    Provider = services.BuildProvider();
    // Core::Base means the test support type, since lookup before the double colon ignores
    // variables. A bare Core in this struct is the member.
    Client::Engine::UseEngineIdentity(*Provider, Core::Base, "zibbleraiders", TestKey().PublicKey().ToXml());
    Engine = Provider->Resolve<EngineIdentityService>();
    this->Core = Provider->Resolve<Client::IdentityService>();
  }
  ~Adapter() {
    // Stops the session and the clock while the provider, the dispatcher and the fakes still
    // exist.
    Provider->Resolve<Client::SessionHandler>()->Dispose();
    Provider->Resolve<Client::Time>()->Dispose();
  }
};

TEST(EngineAdapter, EveryIdentityFaceResolvesToTheWrapper) {
  Adapter a;
  auto& p = *a.Provider;
  // A dynamic_cast to a void pointer gives the address of the complete object, so faces at
  // different base offsets can be compared with each other.
  const void* engine = a.Engine.get();
  EXPECT_EQ(dynamic_cast<const void*>(p.Resolve<Api::IIdentityService>().get()), engine);
  EXPECT_EQ(dynamic_cast<const void*>(p.Resolve<Api::ISignIn>().get()), engine);
  EXPECT_EQ(dynamic_cast<const void*>(p.Resolve<Api::IIdentity>().get()), engine);
  EXPECT_EQ(dynamic_cast<const void*>(p.Resolve<Api::IIdentities>().get()), engine);
  EXPECT_EQ(dynamic_cast<const void*>(p.Resolve<Api::AccountProviders::IAccountProviders>().get()), engine);
  EXPECT_EQ(dynamic_cast<const void*>(p.Resolve<Client::Engine::IIdentityTime>().get()), engine);
  // The core and the wrapper are both registered under this interface, while a single resolve
  // gives the wrapper.
  EXPECT_EQ(p.ResolveAll<Api::IIdentityService>().size(), 2u);
  EXPECT_EQ(p.Resolve<Client::ITime>(), std::static_pointer_cast<Client::ITime>(p.Resolve<Client::Time>()));
  EXPECT_NE(a.World.Find("IdentityApplicationFocusObserver"), nullptr);
}

TEST(EngineAdapter, EventsArriveOneDrainAfterTheCoresAndOnlyForThoseListeningThen) {
  Adapter a;
  int core = 0, engine = 0;
  a.Core->SubscribeSignedOut(Api::EventHandler([&] { ++core; }));
  a.Core->SignOut();  // nobody listens to the adapter yet: lost for it
  // Empties the queue before the adapter gets its listener, so the count of 1 at the end can come
  // only from the second sign-out.
  a.Dispatcher->Drain();
  a.Engine->SubscribeSignedOut(Api::EventHandler([&] { ++engine; }));
  a.Engine->SignOut();
  // The core raises its event inside the call, once for each of the two sign-outs; the adapter's
  // handler still waits for a drain.
  EXPECT_EQ(core, 2);
  EXPECT_EQ(engine, 0);
  EXPECT_EQ(a.Engine->ServiceStatus(), Api::Status::SignedOut);  // read at once
  a.Dispatcher->Drain();
  EXPECT_EQ(engine, 1);
}

TEST(EngineAdapter, CallbacksRunFromTheDispatcherNeverInsideTheCall) {
  Adapter a;
  a.Http->On("POST", "/api/identity/ids",
             [](const HttpRequest&) { return FakeHttpTransport::Json(200, R"({"users":{"Ann":3}})"); });
  std::uint64_t id = 0;
  a.Engine->GetUserId("Ann", [&](std::uint64_t v) { id = v; }, {});
  DrainUntil(*a.Dispatcher, [&] { return id != 0; });
  ASSERT_EQ(id, 3u);
  // Cached: the core answers at once, the adapter one drain later.
  id = 0;
  // The id was set back to 0, so the check after this call would notice a callback that ran inside
  // it.
  a.Engine->GetUserId("Ann", [&](std::uint64_t v) { id = v; }, {});
  EXPECT_EQ(id, 0u);
  // One drain is enough, as no request is needed any more.
  a.Dispatcher->Drain();
  EXPECT_EQ(id, 3u);
}

// Brings the clock and the refresh to rest first, so that whatever moves afterwards was started by
// the focus change.
TEST(EngineAdapter, EachFocusGainResynchronisesTheClockAndEnsuresTheRefresh) {
  Adapter a;
  auto requests = [&] {
    std::size_t n = 0;
    // The comparison adds 1 for each request to the time path and 0 for others.
    for (const auto& r : a.Http->Requests()) n += FakeHttpTransport::PathOf(r.Url) == "/api/identity/time";
    return n;
  };
  auto time = a.Provider->Resolve<Client::Time>();
  DrainUntil(*a.Dispatcher, [&] { return time->SyncTask().IsCompleted() && time->IsSynchronized(); });
  ASSERT_EQ(requests(), 1u);
  auto session = a.Provider->Resolve<Client::SessionHandler>();
  // Ends the running refresh task. The last check of the test then finds an unfinished one, which
  // only a restart can explain.
  session->ServiceStop();
  DrainUntil(*a.Dispatcher, [&] { return session->RefreshTask().IsCompleted(); });
  ASSERT_TRUE(session->RefreshTask().IsCompleted());
  a.World.SetApplicationFocus(false);
  EXPECT_EQ(requests(), 1u);
  // With one request from the start, the first gain must bring the count to 2 and the second to 3;
  // losing focus adds none.
  for (int gain = 1; gain <= 2; ++gain) {
    a.World.SetApplicationFocus(true);
    DrainUntil(*a.Dispatcher, [&] { return requests() >= 1u + gain; });
    EXPECT_EQ(requests(), 1u + gain);
    // Lets this sync finish before the next gain, so the two cannot overlap.
    DrainUntil(*a.Dispatcher, [&] { return time->SyncTask().IsCompleted(); });
  }
  EXPECT_FALSE(session->RefreshTask().IsCompleted());
}

// The first link succeeds with no callback to tell, and the second fails with one. The second
// answer gives the test something to wait for, and the identity shows that the first was applied.
TEST(EngineAdapter, ALinkWithoutASuccessCallbackCompletesSilently) {
  Adapter a;
  auto session = a.Provider->Resolve<Client::SessionHandler>();
  // Staying a day below the largest time leaves room to add to the expiry without overflow.
  session->SetAccessToken("bearer", Api::UtcTime::max() - 24h);
  int answers = 0;
  a.Http->On("POST", "/api/identity/google/link", [&](const HttpRequest&) {
    ++answers;
    return answers == 1
               ? FakeHttpTransport::Json(200, R"({"id_token":")" + IdTokenFor(4, "L#0001", true) + R"("})")
               : FakeHttpTransport::Text(409, "taken");
  });
  a.Engine->Google()->Link("code", {}, {});
  std::string failure;
  a.Engine->Google()->Link("code", {}, [&](std::shared_ptr<Api::Providers::IAccountLinkFailureProvider> f) {
    // Only the middle branch records anything; the other two are passed empty, so a wrong branch
    // leaves the text empty and fails the check.
    f->ProvideFailure({}, [&] { failure = "elsewhere"; }, {});
  });
  DrainUntil(*a.Dispatcher, [&] { return !failure.empty(); });
  EXPECT_EQ(failure, "elsewhere");
  EXPECT_TRUE(a.Engine->GetIdentity().GoogleLink);
}

}  // namespace
}  // namespace IdentityTests
