// blockdrift: boots the engine, loads the start scene and runs frames until
// the game asks to quit (or for --frames N); headless unless a window or a
// picture of the frames is asked for.

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "app/game_window.h"
#include "app/journey.h"
#include "composition/start_scene.h"
#include "multiplayer/race_runner.h"
#include "platform/engine/engine.h"
#include "platform/ui/ui_dump.h"
#include "ui/menus/main_scene.h"
#include "race/track_dump.h"

namespace {

using namespace platform::engine;

// The one stop request of the process: the signal handler and the window's close callback set it,
// and the frame loop, the journey and the headless race poll it. It is atomic because a signal can
// arrive in the middle of any statement.
std::atomic<bool> g_stop{false};

// Only raises the flag, since little else is allowed inside a signal handler. Saving pictures,
// quitting the engine and choosing the exit code stay with main, once its loops notice.
void OnSignal(int) { g_stop = true; }

// Filled by Parse and read by main. An empty path or an unset optional means the option was not
// given; for the two folders main then works out a default.
struct Options {
  long frames = -1;  // -1: until the game quits
  bool realtime = false;
  bool dumpUi = false;
  bool dumpUiWhole = false;  // with --autoplay: the whole tree at every step
  bool autoplay = false;
  std::filesystem::path dataDir;
  std::filesystem::path packageDir;
  std::optional<std::string> dumpTrack;  // a "TracksDesc" id or "tutorial"
  std::optional<std::string> race;       // a "TracksDesc" id, "tutorial" or "online"
  bool window = false;
  std::filesystem::path screenshot;   // the last frame, when the game quits
  std::filesystem::path screenshots;  // one picture per journey step
};

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: blockdrift [--window] [--autoplay] [--frames N] [--realtime] [--dump-ui[=full]]\n"
               "                  [--screenshot FILE] [--screenshots DIR] [--data DIR]\n"
               "                  [--package DIR] [--dump-track N] [--race N]\n"
               "  --window       open the game's window and play it (with --autoplay the\n"
               "                 autopilot plays in the window, at real speed)\n"
               "  --screenshot FILE  the last frame as a PNG when the game quits\n"
               "  --screenshots DIR  with --autoplay: one PNG a journey step, named by its\n"
               "                 number and name (both without --window: drawn offscreen)\n"
               "  --autoplay     a scripted player plays the game from its start, one line a\n"
               "                 step on standard output, a summary at the end, then quits\n"
               "  --frames N     run N frames, then quit (default: until the game quits)\n"
               "  --realtime     run on the real clock at the target frame rate\n"
               "                 (default: a fixed clock, one 1/60 s step per frame, unpaced\n"
               "                 except while the game waits on the network)\n"
               "  --dump-ui      at the end, print the UI tree as text to standard output; with\n"
               "                 --autoplay the tree and the showroom at the first step, then at\n"
               "                 every step what changed since the one before\n"
               "  --dump-ui=full with --autoplay, the whole tree at every step\n"
               "  --data DIR     the writable data folder (default: $XDG_DATA_HOME/blockdrift)\n"
               "  --package DIR  the shipped-data folder (default: the build's package folder)\n"
               "  --dump-track N print the block map and a top-down picture of track N\n"
               "                 (a \"TracksDesc\" id, or \"tutorial\"), then quit\n"
               "  --race N       run a whole race of track N (or \"tutorial\") headless, the player\n"
               "                 driven by an autopilot; print places, times and falls, then quit\n"
               "  --race online  the autopilot logs in (or registers) on the configured game server,\n"
               "                 plays the tutorial when it is due, searches from the menu and races\n"
               "                 whoever the server matches it with (other players through the\n"
               "                 server's realtime hub, bots in the free places); prints the\n"
               "                 server's places (\"places: ...\") and quits\n");
}

// Turns the arguments into Options, or gives nothing at the first one it cannot use, on which main
// prints the usage and returns 2. Only --help leaves the process from in here, with 0.
std::optional<Options> Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Accepts both spellings, "--frames=10" and "--frames 10". The second form moves the loop's
    // own index, so the value is not read again as an argument. "--framesX" matches neither form
    // and gives nothing, which the calling branch reports.
    auto value = [&](std::string_view name) -> std::optional<std::string_view> {
      if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=')
        return arg.substr(name.size() + 1);
      if (arg == name && i + 1 < argc) return std::string_view(argv[++i]);
      return std::nullopt;
    };
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      std::exit(0);
    } else if (arg == "--realtime") {
      o.realtime = true;
    } else if (arg == "--autoplay") {
      o.autoplay = true;
    } else if (arg == "--dump-ui" || arg == "--dump-ui=full") {
      o.dumpUi = true;
      o.dumpUiWhole = arg == "--dump-ui=full";
    } else if (arg == "--window") {
      o.window = true;
    } else if (arg.starts_with("--screenshots")) {
      // This branch has to stand before the one for --screenshot, which is a prefix of it. The
      // other way round, "--screenshots DIR" would land there, match neither spelling and be
      // refused.
      auto v = value("--screenshots");
      if (!v || v->empty()) {
        std::fprintf(stderr, "blockdrift: --screenshots needs a folder\n");
        return std::nullopt;
      }
      o.screenshots = std::string(*v);
    } else if (arg.starts_with("--screenshot")) {
      auto v = value("--screenshot");
      if (!v || v->empty()) {
        std::fprintf(stderr, "blockdrift: --screenshot needs a file\n");
        return std::nullopt;
      }
      o.screenshot = std::string(*v);
    } else if (arg.starts_with("--frames")) {
      auto v = value("--frames");
      long n = -1;
      // An overflowing number is refused through the error code, and "-5" through the sign check,
      // because a negative count is kept for "until the game quits". Zero is allowed and runs no
      // frame.
      if (!v || std::from_chars(v->data(), v->data() + v->size(), n).ec != std::errc() || n < 0) {
        std::fprintf(stderr, "blockdrift: --frames needs a whole number of frames (0 or more)\n");
        return std::nullopt;
      }
      o.frames = n;
    } else if (arg.starts_with("--data")) {
      auto v = value("--data");
      if (!v || v->empty()) return std::nullopt;
      o.dataDir = std::string(*v);
    } else if (arg.starts_with("--dump-track")) {
      auto v = value("--dump-track");
      if (!v || v->empty()) {
        std::fprintf(stderr, "blockdrift: --dump-track needs a track id or \"tutorial\"\n");
        return std::nullopt;
      }
      o.dumpTrack = std::string(*v);
    } else if (arg.starts_with("--race")) {
      auto v = value("--race");
      int id = 0;
      // Only the form is checked here, so a word such as "abc" fails before an engine is built.
      // Whether a track has that id is looked up in main, which reads the number from the kept
      // text again.
      if (!v || v->empty() ||
          (*v != "tutorial" && *v != "online" &&
           std::from_chars(v->data(), v->data() + v->size(), id).ec != std::errc())) {
        std::fprintf(stderr, "blockdrift: --race needs a track id, \"tutorial\" or \"online\"\n");
        return std::nullopt;
      }
      o.race = std::string(*v);
    } else if (arg.starts_with("--package")) {
      auto v = value("--package");
      if (!v || v->empty()) return std::nullopt;
      o.packageDir = std::string(*v);
    } else {
      std::fprintf(stderr, "blockdrift: unknown argument '%s'\n", argv[i]);
      return std::nullopt;
    }
  }
  // Checked after the loop because the two options may come in either order.
  if (!o.screenshots.empty() && !o.autoplay) {
    std::fprintf(stderr, "blockdrift: --screenshots goes with --autoplay (a picture a journey step)\n");
    return std::nullopt;
  }
  return o;
}

std::filesystem::path DefaultDataDir() {
  // A variable that is set but empty counts as unset; otherwise the result would be a path
  // relative to the working folder.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "blockdrift";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "blockdrift";
  // The overload with an error code does not throw. If no temporary folder is found the path is
  // empty and the result is plain "blockdrift" in the working folder.
  std::error_code ec;
  return std::filesystem::temp_directory_path(ec) / "blockdrift";
}

// The build puts the shipped data in <build>/package; the executable sits in
// <build>/src/app.
std::filesystem::path DefaultPackageDir(const char* argv0) {
  // The link in /proc gives the real executable even when it was started through a symlink or the
  // search path; argv0 is used only if the link cannot be read.
  std::error_code ec;
  auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) exe = std::filesystem::absolute(argv0, ec);
  // Walks up from the executable and takes the nearest "package" folder. For
  // /w/build/src/app/blockdrift it tries /w/build/src/app, then /w/build/src, then finds
  // /w/build/package. The root folder itself is not tried.
  for (auto dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
    if (std::filesystem::is_directory(dir / "package", ec)) return dir / "package";
  }
  // The last resort is returned without a check that it exists.
  return std::filesystem::current_path(ec) / "package";
}

// The scenes of the game, registered in code. "Start" carries the
// composition root, which brings up the application core.
void RegisterScenes() { app::RegisterGameScenes(); }

}  // namespace

// Picks one of several runs: a track dump or a headless race, which each return early from a
// scratch folder, or else the full game, driven by the journey or by the plain frame loop. It
// returns 2 for bad usage or a missing display, 1 for a run that failed, and 130 for an
// interrupted dump or race (128 plus SIGINT's 2).
int main(int argc, char** argv) {
  std::optional<Options> options = Parse(argc, argv);
  if (!options) {
    PrintUsage(stderr);
    return 2;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // Tested before anything is created, and only for a visible window; offscreen pictures need no
  // display.
  if (options->window && !platform::render::gl::Window::HasDisplay()) {
    std::fprintf(stderr, "no display: neither DISPLAY nor WAYLAND_DISPLAY is set (--screenshot draws without one)\n");
    return 2;
  }

  // Declared ahead of every engine below, because the configuration keeps its address: locals are
  // destroyed in reverse order, so the clock outlives its users.
  FakeClock fixedClock;
  EngineConfig config;
  if (!options->realtime) config.clock = &fixedClock;
  config.persistentDataPath = options->dataDir.empty() ? DefaultDataDir() : options->dataDir;
  config.streamingAssetsPath = options->packageDir.empty() ? DefaultPackageDir(argv[0]) : options->packageDir;
  config.maximumDeltaTime = 1.0f / 3.0f;
  if (options->dumpTrack) {
    // A scratch data folder: the dump neither reads nor writes the player's settings.
    std::error_code tmpError;
    // The process id keeps two dumps running at the same time out of each other's folder.
    config.persistentDataPath = std::filesystem::temp_directory_path(tmpError) /
                                ("blockdrift-dump-track-" + std::to_string(::getpid()));
    std::filesystem::create_directories(config.persistentDataPath, tmpError);
    // Carries the exit code out of the inner block. The block ends the engine first, so the folder
    // is removed only after its user is gone.
    int rc = 0;
    {
      Engine engine(config);
      std::string error;
      std::optional<std::string> dump = race::GenerateTrackDump(*options->dumpTrack, error);
      // Asked first, so an interrupted dump prints nothing, even if its text was completed.
      if (g_stop) {
        rc = 130;
      } else if (dump) {
        std::fwrite(dump->data(), 1, dump->size(), stdout);
      } else {
        std::fprintf(stderr, "blockdrift: --dump-track %s: %s\n", options->dumpTrack->c_str(), error.c_str());
        rc = 1;
      }
    }
    std::filesystem::remove_all(config.persistentDataPath, tmpError);
    return rc;
  }
  // The online race is a journey, not a headless race. Clearing the option skips the branch below,
  // and the run goes on with the ordinary data folder and with autoplay on, whether or not that
  // was given.
  const bool online = options->race && *options->race == "online";
  if (online) {
    options->race.reset();
    options->autoplay = true;
  }
  if (options->race) {
    // A scratch data folder: the race neither reads nor writes the player's settings.
    std::error_code tmpError;
    config.persistentDataPath = std::filesystem::temp_directory_path(tmpError) /
                                ("blockdrift-race-" + std::to_string(::getpid()));
    std::filesystem::create_directories(config.persistentDataPath, tmpError);
    // Set again because --realtime leaves it out above, while the callback below advances this
    // very clock: 60 steps make one second, however long they take.
    config.clock = &fixedClock;
    // Lives outside the block, as it is printed after the engine has gone.
    multiplayer::RaceRunOutcome outcome;
    {
      Engine engine(config);
      multiplayer::RaceRunOptions run;
      run.tutorial = *options->race == "tutorial";
      run.dumpUi = options->dumpUi;
      run.interrupted = [] { return g_stop.load(); };
      if (!run.tutorial) {
        // The result needs no check: Parse let through only "tutorial", "online" or a readable
        // number, and the first two never get here.
        std::from_chars(options->race->data(), options->race->data() + options->race->size(), run.trackId);
        if (!race::BuiltInTrackDescription(run.trackId)) {
          std::fprintf(stderr, "blockdrift: --race %s: no such track among the shipped tables\n",
                       options->race->c_str());
          return 1;
        }
      }
      // The clock moves before the step, so each frame sees 1/60 s more than the one before. The
      // runner decides how many frames there are.
      outcome = multiplayer::RunHeadlessRace(run, [&] {
        fixedClock.Advance(1.0 / 60.0);
        engine.Step();
      });
      engine.Quit();
    }
    std::filesystem::remove_all(config.persistentDataPath, tmpError);
    const std::string text = multiplayer::FormatOutcome(outcome);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fwrite(outcome.uiDump.data(), 1, outcome.uiDump.size(), stdout);
    // An interruption outranks the outcome, though what was reached has been printed by now.
    // Otherwise a race that started counts as success, finished or not.
    if (g_stop) return 130;
    return outcome.started ? 0 : 1;
  }
  std::error_code ec;
  // A folder that already exists is no error. Both scratch runs have returned by now, so this is
  // the player's own folder or the one given by --data.
  std::filesystem::create_directories(config.persistentDataPath, ec);
  if (ec) {
    std::fprintf(stderr, "blockdrift: cannot create the data folder %s: %s\n",
                 config.persistentDataPath.c_str(), ec.message().c_str());
    return 1;
  }

  Engine engine(config);
  Application::SetTargetFrameRate(60);
  // A window, or an offscreen one for pictures; none for the headless game.
  std::unique_ptr<app::GameWindow> window;
  // Stays null for the headless game, so later uses test it first. With --window the pictures come
  // from the visible window; without it, asking for either kind of picture opens an offscreen one.
  if (options->window || !options->screenshot.empty() || !options->screenshots.empty()) {
    app::GameWindowOptions w;
    w.offscreen = !options->window;
    w.pictures = config.streamingAssetsPath / "pictures";
    // Closing the window quits as an interrupt does.
    w.closed = [] { g_stop = true; };
    std::string error;
    window = app::GameWindow::Open(w, error);
    if (!window) {
      std::fprintf(stderr, "%s%s\n", options->window ? "no display: " : "blockdrift: cannot draw: ", error.c_str());
      return 2;
    }
  }
  // Does nothing without a window or a file name. A failed picture is reported but does not change
  // the exit code. Both callers run it before engine.Quit(), while there is still a frame to draw.
  auto saveLast = [&] {
    if (!window || options->screenshot.empty()) return;
    std::string error;
    if (!window->Screenshot(options->screenshot, error)) std::fprintf(stderr, "blockdrift: %s\n", error.c_str());
  };
  // Has to come before LoadScene, which can only load a scene that is registered.
  RegisterScenes();
  Log::Info("blockdrift " + Application::Version() + " starting (" +
            (options->realtime ? std::string("real clock") : std::string("fixed clock")) + ", " +
            (options->frames < 0 ? std::string("until quit") : std::to_string(options->frames) + " frames") +
            ")");
  if (!SceneManager::LoadScene(0)) return 1;

  // A null clock tells the driver that the run is on real time; otherwise it gets the same fixed
  // clock as the engine.
  app::FrameDriver driver(engine, options->realtime ? nullptr : &fixedClock);
  // Only a visible window takes input and shows frames. An offscreen one is used through
  // Screenshot alone.
  if (window && options->window) driver.SetPresenter([&] { window->TakeInput(); }, [&] { window->Show(); });
  if (options->autoplay) {
    // Line buffering makes each step appear as it happens, even into a pipe or a file. It has to
    // be set before the first output to the stream.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    app::JourneyOptions journeyOptions;
    journeyOptions.print = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    journeyOptions.dumpUi = options->dumpUi;
    journeyOptions.dumpWholeUi = options->dumpUiWhole;
    journeyOptions.endAfterRace = online;
    // The journey also ends when the game itself asks to quit, not just on a signal or a closed
    // window.
    journeyOptions.interrupted = [&engine] { return g_stop.load() || engine.QuitRequested(); };
    // Set only when pictures are wanted. The callback refers to locals of main, which outlive the
    // journey. A picture that cannot be written is reported and the journey goes on.
    if (window && !options->screenshots.empty())
      journeyOptions.onStep = [&](int number, const app::JourneyStep& step) {
        std::string error;
        if (!window->Screenshot(options->screenshots / app::StepPictureName(number, step.name), error))
          std::fprintf(stderr, "blockdrift: %s\n", error.c_str());
      };
    app::Journey journey(journeyOptions);
    const app::JourneyResult result = journey.Run(driver);
    for (const std::string& line : app::Journey::Summary(result)) std::printf("%s\n", line.c_str());
    if (online) {
      std::printf("players: %d\n", result.players);
      std::printf("places: %s\n", result.places.c_str());
    }
    saveLast();
    engine.Quit();
    Log::Info("blockdrift stopped after " + std::to_string(driver.Frames()) + " frames");
    if (online) return result.completed ? 0 : 1;
    // Plain autoplay succeeds if it completed or reached at least one step: stopping after three
    // steps gives 0, stopping before the first gives 1. The online race above is stricter and must
    // complete.
    return result.completed || !result.steps.empty() ? 0 : 1;
  }
  // The conditions are tested before each frame, so --frames 0 runs none and --frames 10 stops
  // once the driver has counted ten.
  while (!engine.QuitRequested() && !g_stop && (options->frames < 0 || driver.Frames() < options->frames))
    driver.Frame();
  const long frames = driver.Frames();
  saveLast();
  if (options->dumpUi) {
    // Taken before engine.Quit(), while the tree still stands, and flushed so that the text is out
    // before shutdown begins.
    std::string dump = platform::ui::DumpUi();
    std::fwrite(dump.data(), 1, dump.size(), stdout);
    std::fflush(stdout);
  }
  engine.Quit();
  Log::Info("blockdrift stopped after " + std::to_string(frames) + " frames");
  return 0;
}
