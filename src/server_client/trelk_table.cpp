/*
 * Loads design tables as coroutines that resume through the main-thread dispatcher and share one
 * process-wide state. RunLoad gives a load its cancellation token and hands over to LoadAsync,
 * which settles the table-set version, empties the table, waits for one of the parallel slots and
 * runs LoadTask. LoadTask tries the cached file, then the built-in copy, then the network, and the
 * first source that unpacks and parses ends the search. The version must be known before that,
 * because it is part of the cached and built-in file names. Waits end by a posted resume, and
 * cancellation is noticed at the checks that follow them.
 */
#include "server_client/trelk_table.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <coroutine>
#include <deque>
#include <exception>
#include <span>
#include <system_error>

#include "platform/engine/application.h"
#include "platform/engine/dispatcher.h"
#include "platform/engine/engine.h"
#include "platform/engine/file_io.h"
#include "platform/engine/gzip.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/net/http_client.h"
#include "server_client/debug_logger.h"
#include "server_client/trelk_config.h"

namespace server_client {

namespace fs = std::filesystem;
using platform::engine::MainThreadDispatcher;

namespace {

// The same name is used in the persistent folder, where a fetched version is written, and among
// the package files, where a built-in one is looked up.
constexpr std::string_view kVersionFile = "trelk_tables_version.txt";
constexpr std::size_t kMaxVersionFileBytes = 1024;

struct Semaphore;

// Process-wide loader state. Touched on the main thread only, except the two
// locks, which guard file access and parsing for loads on other threads.
struct Shared {
  // Empty means not known yet. Loads that did not start the fetch themselves watch this string in
  // LoadAsync.
  std::string version;
  // Set by the load that takes on the version fetch, so later loads wait for its result instead of
  // fetching again. ResetVersion clears it.
  bool versionRequested = false;
  std::int64_t versionFetchingTime = 0;
  // Tokens of the loads now running: RunLoad adds one and takes it out at the end, and
  // ResetVersion cancels those it finds here.
  std::vector<TrelkTableCancellationPtr> cancellations;
  std::unique_ptr<Semaphore> semaphore;
  std::mutex cacheIOLocker;
  std::mutex parseJSONLocker;
  TrelkTableBase::TablesPathSource tablesPath;
  TrelkTableBase::FolderSource persistentFolder;
  TrelkTableHttpGet httpGet;
  TrelkTableTimings timings;
};

// The platform HTTP client: no content decoding, so gzip tables arrive as sent.
TrelkTableHttpGet PlatformHttpGet() {
  return [](const std::string& url, double timeoutSeconds, std::function<void(TrelkTableHttpResponse)> done) {
    platform::net::HttpOptions options;
    options.timeoutSeconds = timeoutSeconds;
    auto request = platform::net::HttpClient::GetAsync(
        url, options, [done = std::move(done)](platform::net::HttpResponse response) {
          TrelkTableHttpResponse out;
          // Status 0 stands for a request that got no HTTP answer. A 404 is therefore completed,
          // and it is the status check in the loader that turns it down.
          out.completed = response.status != 0;
          out.status = response.status;
          out.body = std::move(response.body);
          out.error = std::move(response.error);
          done(std::move(out));
        });
    // The canceller holds the request handle itself, so it can still be called long after this
    // function has returned.
    return std::function<void()>([request] { request->Cancel(); });
  };
}

Shared& G() {
  static Shared shared;
  // The comma expression runs once, as part of initialising the static, so the getter is in place
  // before a caller first sees the state and a getter set later is not overwritten.
  static const bool init = (shared.httpGet = PlatformHttpGet(), true);
  (void)init;
  return shared;
}

void LogInfo(std::string_view text) { DebugLogger::Log(text); }
void LogError(std::string_view text) { DebugLogger::LogError(text); }

std::string Trim(std::string_view s) {
  // Takes unsigned char because isspace is undefined for negative values, which bytes above 0x7F
  // become where char is signed.
  const auto white = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && white(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && white(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<std::string> TablesPath(bool next) {
  // A source that was set wins over TrelkConfig. FetchVersion asks with true for the address of
  // version.txt, LoadTask with false for the address of the tables.
  auto& g = G();
  return g.tablesPath ? g.tablesPath(next) : TrelkConfig::GetTablesPath(next);
}

fs::path PersistentFolder() {
  // Three choices in order: the source that was set, the configured path if it is not empty, then
  // the application's own folder.
  auto& g = G();
  if (g.persistentFolder) return g.persistentFolder();
  const std::string& configured = TrelkConfig::PersistentDataPath();
  return configured.empty() ? platform::engine::Application::PersistentDataPath() : fs::path(configured);
}

double Now() {
  auto* engine = platform::engine::Engine::Current();
  return engine ? engine->GetClock().Now() : 0.0;
}

std::shared_ptr<MainThreadDispatcher> Dispatcher() {
  auto d = MainThreadDispatcher::Main();
  // Without a dispatcher nothing could resume a suspended load, so this raises instead of leaving
  // the coroutine waiting for good.
  if (!d) throw std::runtime_error("no engine dispatcher to resume the table load on");
  return d;
}

std::optional<std::vector<std::uint8_t>> ReadBytes(const fs::path& path) {
  return platform::engine::ReadFileBytes(path);
}

// A reader never finds half a file.
void WriteAtomically(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::string error;
  std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The false return becomes an exception here, so the callers log the reason in the same catch
  // that covers their other failures.
  if (!platform::engine::WriteFileAtomically(path, data, 0644, &error))
    throw std::runtime_error("cannot write " + path.string() + ": " + error);
}

bool IsSuccess(long status) { return status >= 200 && status <= 299; }

// ---- awaitables -------------------------------------------------------------

// One GET, optionally raced against a delay on the engine clock and ended
// early by a cancellation. Resumes once, on the main thread.
struct HttpAwaiter {
  struct Result {
    TrelkTableHttpResponse response;
    bool timedOut = false;
    bool cancelled = false;
  };
  // Shared by the callbacks and the awaiter because a callback can outlive the wait. With a reply
  // after 2 seconds and a race of 10, the delayed callback still fires 8 seconds later and must
  // find `finished` in valid memory.
  struct Flight {
    std::atomic<bool> finished{false};
    Result result;
    std::mutex cancelMutex;
    std::function<void()> cancel;
  };

  std::string url;
  double timeoutSeconds;
  double raceSeconds;  // <= 0: no race
  TrelkTableCancellationPtr token;
  std::shared_ptr<Flight> flight = std::make_shared<Flight>();
  std::uint64_t registration = 0;

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> h) {
    // Fetched before anything is started or registered: if it raises, no callback is left holding
    // the coroutine handle.
    std::shared_ptr<MainThreadDispatcher> d = Dispatcher();
    std::shared_ptr<Flight> f = flight;
    auto finish = [f, d, h](auto fill) {
      // Reply, time-out and cancellation all come through here, possibly on different threads. The
      // exchange lets the first one in and turns the rest away, so `result` has a single writer
      // and the coroutine is resumed once; a second resume would be undefined behaviour.
      if (f->finished.exchange(true)) return;
      fill(f->result);
      // Posted because the reply may arrive on another thread, while the code after the wait
      // touches main-thread state.
      d->Post([h] { h.resume(); });
    };
    if (raceSeconds > 0) {
      // This callback is not withdrawn when the reply wins; it runs later and ends at the
      // `finished` test.
      d->PostDelayed(raceSeconds, [finish] { finish([](Result& r) { r.timedOut = true; }); });
    }
    if (token) {
      registration = token->Register([finish] { finish([](Result& r) { r.cancelled = true; }); });
    }
    auto& get = G().httpGet;
    if (!get) {
      // The coroutine already counts as suspended, so even this failure has to go through
      // `finish`; a plain return would leave it asleep.
      finish([](Result& r) { r.response.error = "no HTTP client is configured"; });
      return;
    }
    std::function<void()> cancel;
    try {
      cancel = get(url, timeoutSeconds, [finish](TrelkTableHttpResponse response) {
        finish([&response](Result& r) { r.response = std::move(response); });
      });
    } catch (const std::exception& e) {
      // The race and the cancellation may still fire: the wait must end
      // through `finish` only, never by unwinding out of here.
      std::string what = e.what();
      finish([&what](Result& r) { r.response.error = what; });
      return;
    }
    std::lock_guard<std::mutex> lock(f->cancelMutex);
    // The reply may have come before the getter returned this canceller. It is stored all the
    // same, and await_resume picks it up.
    f->cancel = std::move(cancel);
  }

  Result await_resume() {
    if (token && registration) token->Unregister(registration);
    // The web client is dropped with the wait: a request still running ends.
    std::function<void()> cancel;
    {
      std::lock_guard<std::mutex> lock(flight->cancelMutex);
      cancel = std::move(flight->cancel);
    }
    // Called after the lock is released, so the canceller never runs under cancelMutex. It also
    // runs after a normal reply, which the contract of TrelkTableHttpGet allows.
    if (cancel) cancel();
    return std::move(flight->result);
  }
};

// At most kMaxParallelLoads loads past it; the others wait in order.
struct Semaphore {
  struct Waiter {
    std::coroutine_handle<> handle;
    bool cancelled = false;
    TrelkTableCancellationPtr token;
    std::uint64_t registration = 0;
  };
  // Slots nobody holds. It stays at 0 while loads are queued, because a slot that comes back goes
  // straight to the first waiter.
  int free = TrelkTableBase::kMaxParallelLoads;
  std::deque<std::shared_ptr<Waiter>> waiters;

  // Call once for each slot obtained. With 4 slots and 5 loads, `free` goes from 4 to 0 and the
  // fifth load queues; the first to finish passes its slot on and `free` stays 0, so a newcomer
  // cannot overtake the queue. Only a release with an empty queue raises `free`.
  void Release() {
    if (waiters.empty()) {
      ++free;
      return;
    }
    auto w = waiters.front();
    waiters.pop_front();
    // From here the waiter owns a slot, so a cancellation must no longer take it for a queued one.
    // A load cancelled between this and its resume is caught by the first check in LoadTask and
    // gives the slot back.
    if (w->token && w->registration) w->token->Unregister(w->registration);
    Dispatcher()->Post([h = w->handle] { h.resume(); });
  }
};

// Waits for a slot of the semaphore. The token must not be null, since it is used without a test.
struct SemaphoreAwaiter {
  Semaphore& semaphore;
  TrelkTableCancellationPtr token;
  std::shared_ptr<Semaphore::Waiter> waiter;
  bool cancelledEarly = false;

  bool await_ready() {
    if (token->IsCancellationRequested()) {
      cancelledEarly = true;
      return true;
    }
    if (semaphore.free > 0) {
      // Test and decrement happen with no suspension between them, so on the main thread two loads
      // cannot take the same slot.
      --semaphore.free;
      return true;
    }
    return false;
  }
  void await_suspend(std::coroutine_handle<> h) {
    waiter = std::make_shared<Semaphore::Waiter>();
    waiter->handle = h;
    waiter->token = token;
    semaphore.waiters.push_back(waiter);
    // The waiter holds the token and the token holds this callback, so a strong pointer here would
    // form a cycle that keeps both alive.
    std::weak_ptr<Semaphore::Waiter> weak = waiter;
    // A raw pointer is enough: the semaphore is created once in LoadAsync and not replaced
    // afterwards.
    Semaphore* sem = &semaphore;
    waiter->registration = token->Register([weak, sem] {
      auto w = weak.lock();
      if (!w) return;
      auto it = std::find(sem->waiters.begin(), sem->waiters.end(), w);
      if (it == sem->waiters.end()) return;  // already given a slot
      // Taken out of the queue before the resume is posted; otherwise Release could hand the slot
      // to this waiter as well and resume its handle twice.
      sem->waiters.erase(it);
      w->cancelled = true;
      Dispatcher()->Post([h = w->handle] { h.resume(); });
    });
  }
  // Returns holding a slot; raises when the wait was cancelled (no slot held).
  void await_resume() const {
    if (cancelledEarly || (waiter && waiter->cancelled)) throw TrelkTableCanceledError();
  }
};

// Awaitables are named locals throughout: g++ 12 destroys temporaries in a
// co_await operand twice.
TrelkTableTask NextTurn() {
  // The dispatcher is kept in a local so that it lives in the coroutine frame for as long as the
  // wait lasts.
  auto dispatcher = Dispatcher();
  auto wait = dispatcher->SwitchToMainThread();
  co_await wait;
}
TrelkTableTask Delay(double seconds) {
  auto dispatcher = Dispatcher();
  auto wait = dispatcher->Delay(seconds);
  co_await wait;
}

}  // namespace

// ---- process-wide state --------------------------------------------------------

TrelkTableBase::~TrelkTableBase() {
  // A load still running keeps the state alive and ends at its next check.
  if (state_ && state_->loadingCancellation) state_->loadingCancellation->Cancel();
}

void TrelkTableBase::Initialize() {
  // Built-in copies are read through the engine's package files, which need
  // no preparation beyond the engine itself.
}

void TrelkTableBase::ResetVersion() {
  auto& g = G();
  LogLine("[TrelkTable] ResetVersion");
  const auto running = g.cancellations;  // cancelling edits the list
  for (const auto& c : running) c->Cancel();
  g.cancellations.clear();
  g.version.clear();
  // Cleared together with the version: the next load then fetches it, where with the flag still
  // set it would only wait for one to appear.
  g.versionRequested = false;
}

const std::string& TrelkTableBase::Version() { return G().version; }
std::int64_t TrelkTableBase::VersionFetchingTime() { return G().versionFetchingTime; }

bool TrelkTableBase::IsVersionToken(std::string_view text) {
  // A text of 64 characters is taken, one of 65 is not. The text must be trimmed beforehand, as a
  // trailing newline makes it fail.
  if (text.empty() || text.size() > kMaxVersionLength) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // isalnum depends on the locale for bytes from 0x80 up, so those are ruled out first. Slashes
    // fail too: "1.2.0" passes and "1.2/0" does not, which keeps path separators out of the file
    // names built from the version.
    return (u < 0x80 && std::isalnum(u)) || c == '.' || c == '-' || c == '_';
  });
}

// An empty function needs no special handling, because TablesPath and PersistentFolder test it
// before the call and fall back to the defaults.
void TrelkTableBase::SetTablesPathSource(TablesPathSource source) { G().tablesPath = std::move(source); }
void TrelkTableBase::SetPersistentFolderSource(FolderSource source) { G().persistentFolder = std::move(source); }
// An empty getter puts the platform HTTP client back.
void TrelkTableBase::SetHttpGet(TrelkTableHttpGet get) {
  G().httpGet = get ? std::move(get) : PlatformHttpGet();
}
TrelkTableTimings& TrelkTableBase::Timings() { return G().timings; }
std::mutex& TrelkTableBase::ParseJSONLocker() { return G().parseJSONLocker; }
void TrelkTableBase::LogLine(std::string_view text) { LogInfo(text); }

// ---- one load -------------------------------------------------------------------

namespace {

// What the steps of one load share. It lives in the frame of RunLoad and is passed by reference,
// which holds because RunLoad awaits the steps before the frame goes.
struct LoadContext {
  std::string name;
  TrelkTableCancellationPtr token;
  // Fills the rows of the table and raises on a bad file. The text belongs to ReadGZip and is gone
  // after the call, so no view of it may be kept.
  std::function<void(std::string_view)> parse;
  // Set when the cached file of this version failed to read, so a good
  // download may replace it.
  bool cacheUnreadable = false;
};

}  // namespace

// The steps of one load, with access to the table state.
struct TrelkTableLoadSteps {
  using StatePtr = std::shared_ptr<TrelkTableBase::State>;

  static void ReadGZip(TrelkTableBase::State& st, LoadContext& ctx, std::span<const std::uint8_t> bytes) {
    auto text = platform::engine::GzipDecompress(bytes);
    if (!text) throw std::runtime_error("the data is not a valid gzip stream");
    // Parsed where it was unpacked: the text of a large table is not copied.
    ctx.parse(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    // Set last, so an exception from unpacking or parsing leaves it false and the load goes on to
    // its next source or attempt.
    st.loaded = true;
  }

  static fs::path CachePath(const LoadContext& ctx) {
    // Version "1.2.0" and table "items" give "1.2.0_items.json.gz", so files of different versions
    // lie side by side and a new version does not find the old file.
    return PersistentFolder() / (G().version + "_" + ctx.name + ".json.gz");
  }

  static void ReadFile(TrelkTableBase::State& st, LoadContext& ctx) {
    // Held while the file is parsed too, and the parser takes the JSON lock inside it. The order
    // is cache lock first, JSON lock second; code that holds the JSON lock must not call this, or
    // two threads could block each other.
    std::lock_guard<std::mutex> lock(G().cacheIOLocker);
    const fs::path path = CachePath(ctx);
    std::error_code ec;
    // A missing file is the normal first-start case: no error is logged, and cacheUnreadable stays
    // false.
    if (!fs::exists(path, ec)) return;
    try {
      auto bytes = ReadBytes(path);
      if (!bytes) throw std::runtime_error("cannot open " + path.string());
      ReadGZip(st, ctx, *bytes);
    } catch (const std::exception& e) {
      // Needed although the file is removed below: the removal can fail without notice, and
      // SaveToCache would then find the old file and keep it.
      ctx.cacheUnreadable = true;
      LogError("[TrelkTable] Failed to read file - " + ctx.name + " - " + e.what());
      // Dropped, so the next start does not pay for it again; a good
      // download takes its place.
      fs::remove(path, ec);
    }
    if (st.loaded) {
      st.loadedFrom = LoadingLocation::Cache;
      LogInfo("[TrelkTable] Table ready (from cache) - " + ctx.name);
    }
  }

  static void ReadFromStramingAssets(TrelkTableBase::State& st, LoadContext& ctx) {
    // Built-in copies are looked up in lower case and with another ending: "1.2.0" and "Items"
    // give "1.2.0_items.jsongz".
    const std::string path = Lower(G().version + "_" + ctx.name + ".jsongz");
    LogInfo("[TrelkTable] ReadFromStramingAssets - " + path);
    if (!platform::engine::PackageFiles::Exists(path)) {
      LogInfo("[TrelkTable] ReadFromStramingAssets - file not found");
      return;
    }
    auto bytes = platform::engine::PackageFiles::ReadAllBytes(path);
    if (!bytes || bytes->empty()) return;
    try {
      ReadGZip(st, ctx, *bytes);
    } catch (const std::exception& e) {
      // Logged and not passed on, so that a bad built-in copy still leaves LoadTask the download.
      LogError("[TrelkTable] Failed to read file - " + ctx.name + " - " + e.what());
    }
    if (st.loaded) {
      st.loadedFrom = LoadingLocation::BuiltIn;
      LogInfo("[TrelkTable] Table ready (built-in) - " + ctx.name);
    }
  }

  // Stores the bytes as they were received, still compressed, so ReadFile can unpack them the same
  // way. A failed write is only logged, because the table is already in memory.
  static void SaveToCache(LoadContext& ctx, std::span<const std::uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(G().cacheIOLocker);
    const fs::path path = CachePath(ctx);
    try {
      std::error_code ec;
      // A good file of a version is never replaced; one that failed to read is.
      if (fs::exists(path, ec) && !ctx.cacheUnreadable) return;
      LogInfo("[TrelkTable] Save to cache " + path.string());
      WriteAtomically(path, bytes);
    } catch (const std::exception& e) {
      LogError("[TrelkTable] Failed to save to cache - " + ctx.name + " - " + e.what());
    }
  }

  static void WriteCachedVersion(const std::string& version) {
    std::lock_guard<std::mutex> lock(G().cacheIOLocker);
    try {
      WriteAtomically(PersistentFolder() / kVersionFile,
                      std::span(reinterpret_cast<const std::uint8_t*>(version.data()), version.size()));
    } catch (const std::exception& e) {
      // Not passed on: the version is already set for this cycle, and the file only matters when a
      // later fetch gets no answer.
      LogError(std::string("[TrelkTable] LoadVersion - Exception: ") + e.what());
    }
  }

  // A stored version text, trimmed; empty when missing or not a token.
  static std::string AcceptVersion(const std::optional<std::string>& text, std::string_view where) {
    if (!text) return {};
    std::string v = Trim(*text);
    if (v.empty()) return {};
    if (!TrelkTableBase::IsVersionToken(v)) {
      LogError("[TrelkTable] LoadVersion - refused " + std::string(where) + " version text");
      return {};
    }
    return v;
  }

  // Sets the version of this cycle; `proceed` false ends the load.
  static TrelkTableTask FetchVersion(LoadContext& ctx, bool& proceed) {
    auto& g = G();
    const double started = Now();
    // Run on both ways out, cancelled or not. A fetch from 12.25 to 12.5 seconds on the engine
    // clock is recorded as 250.
    const auto record = [&] { g.versionFetchingTime = static_cast<std::int64_t>((Now() - started) * 1000.0); };
    // Three attempts, each up to 10 seconds plus a pause of 0.1 with the default timings, so about
    // 30.3 seconds can pass before the stored versions are tried.
    for (int attempt = 0; attempt <= 2; ++attempt) {
      const std::string url = TablesPath(true).value_or("") + "version.txt";
      LogInfo("[TrelkTable] LoadVersion (" + std::to_string(attempt) + ") " + url);
      const double limit = g.timings.versionAttemptSeconds;
      // The limit is given twice, to the HTTP client and as a race on the engine clock. The token
      // is null, so cancelling the load does not cut the request short; it is noticed after the
      // pause below.
      HttpAwaiter request{url, limit, limit, nullptr};
      HttpAwaiter::Result r = co_await request;
      // An attempt that timed out has no response to look at and goes straight to the pause.
      if (!r.timedOut) {
        if (r.response.completed && IsSuccess(r.response.status)) {
          const std::string text = Trim(std::string(r.response.body.begin(), r.response.body.end()));
          if (TrelkTableBase::IsVersionToken(text)) {
            g.version = text;
            LogInfo("[TrelkTable] LoadVersion done - " + text);
            WriteCachedVersion(text);
            break;
          }
          LogError("[TrelkTable] LoadVersion - refused version text from " + url);
        } else if (!r.response.completed) {
          LogError("[TrelkTable] LoadVersion - HttpRequestException: " + r.response.error);
        }
      }
      // Also runs after the last attempt, so a cancelled load stops at the check below before it
      // reads the stored versions.
      auto pause = Delay(g.timings.retryDelaySeconds);
      co_await pause;
      if (ctx.token->IsCancellationRequested()) {
        LogInfo("[TrelkTable] LoadVersion task canceled");
        record();
        proceed = false;
        co_return;
      }
    }
    if (g.version.empty()) {
      LogInfo("[TrelkTable] LoadVersion - Failed to load from URL. Trying to read from cache");
      std::optional<std::string> cached;
      {
        // The lock covers the read alone. It must not be held across a co_await: another load on
        // the same thread would then block on it, and the thread could not come back to release
        // it.
        std::lock_guard<std::mutex> lock(g.cacheIOLocker);
        // A version token is short: a larger file is not one.
        if (auto bytes = platform::engine::ReadFileBytes(PersistentFolder() / kVersionFile, kMaxVersionFileBytes))
          cached.emplace(bytes->begin(), bytes->end());
      }
      // The cached version may be older than the one on the server. It still names table files
      // saved under it, so a start without a connection can use them.
      g.version = AcceptVersion(cached, "cached");
      if (!g.version.empty()) LogInfo("[TrelkTable] LoadVersion - cached value - " + g.version);
    }
    if (g.version.empty() && platform::engine::PackageFiles::Exists(kVersionFile)) {
      g.version = AcceptVersion(platform::engine::PackageFiles::ReadAllText(kVersionFile), "built-in");
      if (!g.version.empty()) LogInfo("[TrelkTable] LoadVersion - built-in value - " + g.version);
    }
    record();
    if (g.version.empty()) {
      LogError("[TrelkTable] LoadVersion Failed");
      // Without a version neither the cached nor the built-in file name can be formed, so the load
      // does not go on.
      proceed = false;
    }
  }

  static void LogCanceled(const LoadContext& ctx) {
    LogInfo("[TrelkTable] Failed to load table - " + ctx.name + "   (task canceled)");
  }

  // The state comes as a shared pointer by value, so it outlives a table object destroyed while
  // this load is suspended.
  static TrelkTableTask LoadTask(StatePtr st, LoadContext& ctx) {
    // The load may have been cancelled after it was given the slot and before it was resumed.
    if (ctx.token->IsCancellationRequested()) {
      LogCanceled(ctx);
      co_return;
    }
    LogInfo("[TrelkTable] LoadTask start - " + ctx.name);
    ReadFile(*st, ctx);
    if (!st->loaded) ReadFromStramingAssets(*st, ctx);
    if (!st->loaded) {
      const std::string url = TablesPath(false).value_or("") + ctx.name + ".json.gz";
      LogInfo("[TrelkTable] Loading table " + url);
      st->loadingFailed = false;
      // Up to three downloads, the first at once and the others after a pause. Failed requests,
      // statuses outside 200 to 299 and bodies that do not parse each use up one attempt.
      for (int attempt = 0; attempt < 3 && !st->loaded; ++attempt) {
        if (attempt > 0) {
          if (ctx.token->IsCancellationRequested()) {
            LogCanceled(ctx);
            co_return;
          }
          auto pause = Delay(G().timings.retryDelaySeconds);
          co_await pause;
          if (ctx.token->IsCancellationRequested()) {
            LogCanceled(ctx);
            co_return;
          }
          LogInfo("[TrelkTable] Retry #" + std::to_string(attempt) + " to load table - " + ctx.name);
        }
        // A race of 0 seconds means none, so the time limit is left to the HTTP client. Unlike the
        // version request this one carries the token, and a cancellation ends it early.
        HttpAwaiter request{url, G().timings.downloadTimeoutSeconds, 0.0, ctx.token};
        HttpAwaiter::Result r = co_await request;
        // The token is tested as well because a cancellation can come after the reply has won but
        // before this coroutine resumes; `cancelled` is then false.
        if (r.cancelled || ctx.token->IsCancellationRequested()) {
          LogCanceled(ctx);
          co_return;
        }
        if (!r.response.completed) {
          LogError("[TrelkTable] Failed to load table - " + ctx.name + " - HttpRequestException: " +
                   r.response.error);
          continue;
        }
        // Only a success counts: an error page is never parsed or cached.
        if (!IsSuccess(r.response.status)) {
          LogError("[TrelkTable] Failed to load table - " + ctx.name + " - HTTP status " +
                   std::to_string(r.response.status));
          continue;
        }
        try {
          ReadGZip(*st, ctx, r.response.body);
        } catch (const std::exception& e) {
          LogError("[TrelkTable] Failed to load or parse table - " + ctx.name + " - " + e.what());
          continue;
        }
        if (st->loaded) {
          st->loadedFrom = LoadingLocation::Network;
          LogInfo("[TrelkTable] Table ready - " + ctx.name);
          // Reached only once the body has unpacked and parsed, so a damaged download does not
          // become the cached file of this version.
          SaveToCache(ctx, r.response.body);
        }
      }
    }
    // Both flags are final before the event is raised, so a listener that reads them sees the
    // outcome. The cancelled paths return earlier and raise nothing.
    st->loadingFailed = !st->loaded;
    st->loadingFinished.Invoke(st->loaded);
  }

  static TrelkTableTask LoadAsync(StatePtr st, LoadContext& ctx) {
    auto& g = G();
    if (!g.versionRequested) {
      // Set before the first suspension, so a second load started meanwhile on the main thread
      // goes to the waiting branch.
      g.versionRequested = true;
      bool proceed = true;
      auto fetch = FetchVersion(ctx, proceed);
      co_await fetch;
      if (!proceed) co_return;
    } else {
      // Looks again once per dispatcher turn. The token check inside lets a cancelled load leave
      // even if the version never comes.
      while (g.version.empty()) {
        auto turn = NextTurn();
        co_await turn;
        if (ctx.token->IsCancellationRequested()) {
          LogInfo("[TrelkTable] Load " + ctx.name + " task canceled");
          co_return;
        }
      }
    }
    if (!g.semaphore) g.semaphore = std::make_unique<Semaphore>();
    st->loaded = false;
    // The rows go before the wait for a slot, so the table is empty while its load is queued. Row
    // pointers handed out earlier stay valid, as they share ownership.
    st->ResetItems();
    Semaphore& semaphore = *g.semaphore;
    bool acquired = false;
    try {
      SemaphoreAwaiter slot{semaphore, ctx.token, nullptr};
      co_await slot;
      // Set only when the wait returned with a slot. A cancelled wait raises first, so the release
      // below does not give back a slot this load never had.
      acquired = true;
      auto task = LoadTask(st, ctx);
      co_await task;
    } catch (const std::exception& e) {
      LogError("[TrelkTable] Load " + ctx.name + " - Exception: " + e.what());
    }
    if (acquired) semaphore.Release();
  }
};

// Name and parser are taken by value because the coroutine goes on after the caller's own
// variables are gone.
TrelkTableTask TrelkTableBase::RunLoad(std::shared_ptr<State> state, std::string table_name, ParseFn parse) {
  auto& g = G();
  const auto path = TablesPath(false);
  // Tested before the previous load is cancelled, so a call without a tables path leaves a running
  // load alone.
  if (!path || path->empty()) {
    LogError("[TrelkTable] Loading failed. Tables path not specified. Make sure that TrelkConfig is initialized.");
    co_return;
  }
  // At most one load should fill a state, so the earlier one is told to stop before the new token
  // takes its place.
  if (state->loadingCancellation) state->loadingCancellation->Cancel();
  auto token = std::make_shared<TrelkTableCancellation>();
  state->loadingCancellation = token;
  g.cancellations.push_back(token);
  // A failure of an earlier cycle must not end this one before it starts.
  state->loadingFailed = false;

  LoadContext ctx{std::move(table_name), token, std::move(parse)};
  std::exception_ptr error;
  try {
    auto load = TrelkTableLoadSteps::LoadAsync(state, ctx);
    co_await load;
  } catch (...) {
    // Kept for later so that the token leaves the list on failure too; the caller then gets the
    // same exception.
    error = std::current_exception();
  }
  // Finds nothing when ResetVersion has already emptied the list, which does no harm.
  std::erase(G().cancellations, token);
  if (error) std::rethrow_exception(error);
}

}  // namespace server_client
