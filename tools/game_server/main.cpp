// game_server --listen 127.0.0.1:PORT --db FILE [--tables DIR] [--client-key KEY]
//             [--social-secret S] [--social-user ID] [--write-client-config FILE]
// Prints "listening on ws://HOST:PORT" once it accepts connections and stops
// cleanly on SIGINT or SIGTERM. The realtime room hub is on the same port,
// at ws://HOST:PORT/realtime.

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "credentials.h"
#include "game_server.h"

namespace {

void Usage() {
  std::cerr << "usage: game_server --listen HOST:PORT --db FILE|:memory: [--tables DIR] [--client-key KEY]\n"
               "                   [--social-secret SECRET] [--social-user ID] [--write-client-config FILE]\n"
               "                   [--full-sync] [--test-mode] [--match-wait SECONDS] [--match-players N]\n"
               "  PORT 0 picks a free port. Without --client-key a random key is made; the client\n"
               "  configuration file written by --write-client-config names it.\n"
               "  Secrets may also come from GAME_SERVER_CLIENT_KEY and GAME_SERVER_SOCIAL_SECRET.\n"
               "  With a social secret, http://HOST:PORT/social is a social-login stand-in that logs\n"
               "  in one player (--social-user) with tokens the server verifies.\n"
               "  A search waits up to --match-wait seconds (5) times its maxTime for other players\n"
               "  before bots fill the room; --match-players N (1 to 4, default 4) forms a room at\n"
               "  once when that many players of one track wait.\n"
               "  ws://HOST:PORT/realtime is the realtime room hub that puts the players of one\n"
               "  race into one room (the configuration file names it as \"realtime\"; a game\n"
               "  whose configuration names it races other players through it).\n";
}

bool ParseListen(const std::string& text, game_server::ServerSettings& s) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  s.listenHost = text.substr(0, colon);
  try {
    const unsigned long port = std::stoul(text.substr(colon + 1));
    if (port > 65535) return false;
    s.port = static_cast<std::uint16_t>(port);
  } catch (...) {
    return false;
  }
  return !s.listenHost.empty();
}

}  // namespace

int main(int argc, char** argv) {
  game_server::ServerSettings settings;
  settings.dbPath.clear();
  std::string configOut;
  // The build packs the tables into <build>/tables_server; the executable
  // sits in <build>/tools/game_server.
  {
    std::error_code ec;
    auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::absolute(argv[0], ec);
    settings.tablesDir = exe.parent_path().parent_path().parent_path() / "tables_server";
  }
  if (const char* key = std::getenv("GAME_SERVER_CLIENT_KEY")) settings.clientKey = key;
  if (const char* secret = std::getenv("GAME_SERVER_SOCIAL_SECRET")) settings.socialSecret = secret;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--listen") {
      if (!ParseListen(value(), settings)) {
        std::cerr << "game_server: --listen needs HOST:PORT\n";
        return 2;
      }
    } else if (arg == "--db") {
      settings.dbPath = value();
    } else if (arg == "--tables") {
      settings.tablesDir = value();
    } else if (arg == "--client-key") {
      settings.clientKey = value();
    } else if (arg == "--social-secret") {
      settings.socialSecret = value();
    } else if (arg == "--social-user") {
      settings.socialUserId = value();
    } else if (arg == "--write-client-config") {
      configOut = value();
    } else if (arg == "--full-sync") {
      settings.fullSync = true;
    } else if (arg == "--match-wait" || arg == "--match-players") {
      const std::string text = value();
      long n = -1;
      try {
        std::size_t used = 0;
        n = std::stol(text, &used);
        if (used != text.size()) n = -1;
      } catch (...) {
        n = -1;
      }
      if (arg == "--match-wait" && n >= 0 && n <= 3600) {
        settings.matchWaitSeconds = n;
      } else if (arg == "--match-players" && n >= 1 && n <= 4) {
        settings.matchPlayers = static_cast<int>(n);
      } else {
        std::cerr << "game_server: " << arg << " needs a whole number"
                  << (arg == "--match-wait" ? " of seconds (0 to 3600)\n" : " from 1 to 4\n");
        return 2;
      }
    } else if (arg == "--test-mode") {
      settings.testMode = true;
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else {
      std::cerr << "game_server: unknown argument " << arg << "\n";
      Usage();
      return 2;
    }
  }
  if (settings.dbPath.empty()) {
    std::cerr << "game_server: --db is required\n";
    Usage();
    return 2;
  }
  if (settings.clientKey.empty()) settings.clientKey = "client-" + game_server::RandomHex(12);

  // A shell starts background jobs with SIGINT ignored, and an ignored
  // signal never reaches sigwait; this server stops on it all the same.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  // Blocked before any thread starts, so only sigwait below sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // A signal may come at any time, while the tables load included: a thread
  // of its own waits for it. Until the server runs there is nothing to close,
  // so a stop then ends the process at once.
  std::mutex stopMutex;
  std::condition_variable stopWanted;
  bool serving = false, stop = false;
  std::thread([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::lock_guard lock(stopMutex);
    if (!serving) {
      std::cerr << "game_server: stopped while starting\n";
      std::_Exit(0);
    }
    stop = true;
    stopWanted.notify_all();
  }).detach();

  try {
    game_server::GameServer server(settings);
    server.Start();
    {
      std::lock_guard lock(stopMutex);
      serving = true;
    }
    if (!configOut.empty()) {
      const std::filesystem::path out(configOut);
      const std::filesystem::path tmp = out.string() + ".tmp";
      {
        std::ofstream file(tmp, std::ios::trunc);
        file << server.ClientConfigJson();
        if (!file) throw std::runtime_error("cannot write " + tmp.string());
      }
      std::filesystem::rename(tmp, out);
    }
    std::cout << "listening on ws://" << server.Host() << ":" << server.Port() << std::endl;
    {
      std::unique_lock lock(stopMutex);
      stopWanted.wait(lock, [&] { return stop; });
    }
    std::cerr << "game_server: stopping\n";
    server.Stop();
  } catch (const std::exception& e) {
    std::cerr << "game_server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
