// The game_server executable: its address line, the configuration file it
// writes, and a clean stop on SIGTERM and SIGINT.

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/engine/gzip.h"
#include "server_fixture.h"
#include "support/engine_driver.h"

namespace game_server::testing {
namespace {

std::filesystem::path Executable() { return BuildTablesFolder().parent_path() / "tools" / "game_server" / "game_server"; }

// A started executable with its stdout on a pipe (and its stderr in a file
// when one is named).
class Process {
 public:
  explicit Process(std::vector<std::string> args, const std::filesystem::path& errors = {}) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // As a shell's background job gets it: the server must stop on SIGINT anyway.
      std::signal(SIGINT, SIG_IGN);
      ::dup2(out[1], STDOUT_FILENO);
      const int err = ::open(errors.empty() ? "/dev/null" : errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, STDERR_FILENO);
      ::close(out[0]);
      std::vector<char*> argv;
      const std::string exe = Executable().string();
      argv.push_back(const_cast<char*>(exe.c_str()));
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = ::fdopen(out[0], "r");
  }
  ~Process() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_) std::fclose(out_);
  }
  // The next stdout line (blocks until it comes or the process ends).
  std::string Line() {
    char buf[512];
    if (!out_ || !std::fgets(buf, sizeof buf, out_)) return {};
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  void Signal(int sig) { ::kill(pid_, sig); }
  // The exit code; -1 for a death by signal.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The exit code once the process has ended within `seconds`; nothing when
  // it still runs then.
  std::optional<int> WaitAtMost(int seconds) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (fd < 0) return std::nullopt;
    pollfd ready{fd, POLLIN, 0};
    const int n = ::poll(&ready, 1, seconds * 1000);
    ::close(fd);
    if (n != 1) return std::nullopt;
    return Wait();
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  bool exited_ = false;
};

TEST(GameServerExecutableTest, PrintsItsAddressWritesTheClientConfigurationAndStopsCleanly) {
  test_support::TempFolder folder;
  const auto config = folder.Path() / "server_config.json";
  for (int sig : {SIGTERM, SIGINT}) {
    Process server({"--listen", "127.0.0.1:0", "--db", (folder.Path() / "state.db").string(), "--client-key",
                    kClientKey, "--write-client-config", config.string()});
    const std::string line = server.Line();
    ASSERT_EQ(line.rfind("listening on ws://127.0.0.1:", 0), 0u) << line;
    const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
    EXPECT_NE(port, 0);

    std::ifstream in(config);
    auto parsed = TrelkObject::FromJSONString(std::string(std::istreambuf_iterator<char>(in), {}));
    for (const char* mode : {"test", "live"}) {
      auto m = parsed->SafeGetValue(mode).AsObject();
      ASSERT_TRUE(m) << mode;
      EXPECT_EQ(m->SafeGetValue<std::string>("client_key", ""), kClientKey);
      EXPECT_EQ(m->SafeGetValue<std::string>("auth_websocket", ""), line.substr(13) + "/");
      EXPECT_EQ((*m->SafeGetValue("server_urls").AsList())[0].ToText(), line.substr(13) + "/");
      EXPECT_EQ((*m->SafeGetValue("tables_path").AsList())[0].ToText(),
                "http://127.0.0.1:" + std::to_string(port) + "/tables/");
    }
    EXPECT_EQ(parsed->SafeGetValue<std::string>("realtime", ""), line.substr(13) + "/realtime");

    ProtocolClient c(port);
    EXPECT_NE(RegisterAndLogIn(c).id, 0);
    ProtocolClient realtime(port, "/realtime");
    server.Signal(sig);
    EXPECT_EQ(server.Wait(), 0) << "signal " << sig;
    EXPECT_TRUE(c.WaitClosed());
    EXPECT_TRUE(realtime.WaitClosed());
  }
}

TEST(GameServerExecutableTest, RefusesToStartWithoutADatabaseOrOnBadTables) {
  test_support::TempFolder folder;
  EXPECT_EQ(Process({"--listen", "127.0.0.1:0"}).Wait(), 2);
  EXPECT_EQ(Process({"--listen", "127.0.0.1", "--db", ":memory:"}).Wait(), 2);
  EXPECT_EQ(Process({"--listen", "127.0.0.1:0", "--db", ":memory:", "--tables", folder.Path().string()}).Wait(), 1);
  for (const char* bad : {"--match-players=0", "--match-players=5", "--match-wait=-1", "--match-wait=5s"}) {
    const std::string flag(bad);
    const auto eq = flag.find('=');
    EXPECT_EQ(Process({"--listen", "127.0.0.1:0", "--db", ":memory:", flag.substr(0, eq), flag.substr(eq + 1)}).Wait(), 2)
        << bad;
  }
}

// A copy of the build's tables in `folder`, for a test to spoil.
std::filesystem::path CopyOfTables(const std::filesystem::path& folder) {
  const auto tables = folder / "tables";
  std::filesystem::copy(BuildTablesFolder(), tables);
  return tables;
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(GameServerExecutableTest, ATableThatExpandsBeyondItsBoundIsRefusedAtOnce) {
  test_support::TempFolder folder;
  const auto tables = CopyOfTables(folder.Path());
  // Some 25 KB packing 25 MiB of empty rows.
  std::string rows = "{\"list\": [";
  rows.reserve(25u << 20);
  while (rows.size() < (25u << 20)) rows += "{},";
  rows += "{}]}";
  auto bomb = platform::engine::GzipCompress(std::span(reinterpret_cast<const std::uint8_t*>(rows.data()), rows.size()));
  ASSERT_TRUE(bomb);
  std::ofstream(tables / "Items.json.gz", std::ios::binary).write(reinterpret_cast<const char*>(bomb->data()),
                                                                  static_cast<std::streamsize>(bomb->size()));
  const auto errors = folder.Path() / "errors.txt";
  Process server({"--listen", "127.0.0.1:0", "--db", ":memory:", "--tables", tables.string()}, errors);
  EXPECT_EQ(server.WaitAtMost(20), 1);
  EXPECT_NE(ReadAll(errors).find("Items.json.gz is not gzip, or expands beyond"), std::string::npos) << ReadAll(errors);
}

TEST(GameServerExecutableTest, ASignalStopsTheServerWhileItIsStillStarting) {
  test_support::TempFolder folder;
  const auto tables = CopyOfTables(folder.Path());
  // A table source that gives nothing until written: the start hangs there.
  std::filesystem::remove(tables / "version.txt");
  ASSERT_EQ(::mkfifo((tables / "version.txt").c_str(), 0600), 0);
  Process server({"--listen", "127.0.0.1:0", "--db", ":memory:", "--tables", tables.string()});
  // Opening the writing end succeeds once the server reads the other.
  int writer = -1;
  ASSERT_TRUE(WaitFor([&] {
    writer = ::open((tables / "version.txt").c_str(), O_WRONLY | O_NONBLOCK);
    return writer >= 0;
  }));
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitAtMost(10), 0) << "stopped without waiting for the tables";
  ::close(writer);
}

}  // namespace
}  // namespace game_server::testing
