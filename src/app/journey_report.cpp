// The journey's report: one line a step, the notes under them and the
// summary at the end.

#include "app/journey_report.h"

#include "app/journey_state.h"
#include "core/main_controller.h"
#include "platform/ui/ui_dump.h"
#include "ui/menus/main_scene.h"
#include "race/car_controller.h"
#include "server_api/user_attributes.h"
#include "ui/popups/card_item.h"

namespace app {

using report::Format;

// The value of rewardType is the index, so the table must keep that order: value 1 with a count of
// 5 gives "gems 5". Values outside 0 to 4 give "?" for the kind, so a new kind needs both an entry
// and a larger bound.
std::string report::CardText(const ui::popups::CardItem& card) {
  static const char* const kinds[] = {"coins", "gems", "material", "blueprint", "energy"};
  const int kind = static_cast<int>(card.rewardType);
  return std::string(kind >= 0 && kind < 5 ? kinds[kind] : "?") + " " + std::to_string(card.Count());
}

bool JourneyResult::Reached(const std::string& step) const {
  for (const auto& s : steps)
    if (s.name == step) return true;
  return false;
}

void Journey::State::Print(const std::string& line) {
  if (options.print) options.print(line);
}

// The 12 spaces equal the width of the "[%7.1f s] " prefix of a step (1 + 7 + 4), so a note starts
// under the step's name.
void Journey::State::Note(const std::string& line) { Print("            " + line); }

void Journey::State::Step(const std::string& name, const std::string& detail) {
  // Stored before the callback runs, so onStep gets a number that counts from 1 and a reference to
  // the stored entry.
  result.steps.push_back({name, detail});
  Print(Format("[%7.1f s] %-16s %s", Now() - started, name.c_str(), detail.c_str()));
  DumpUi(options.dumpWholeUi);
  if (options.onStep) options.onStep(static_cast<int>(result.steps.size()), result.steps.back());
}

void Journey::State::Stop(const std::string& at, std::string why) {
  // Waits return false for a timeout and for an interruption alike, so the caller's reason may
  // name the wrong one; the flag decides. The place is not added to the steps.
  if (interruptedNow) why = "interrupted";
  result.stoppedAt = at;
  result.why = why;
  Print(Format("[%7.1f s] %-16s %s", Now() - started, "stopped", (at + ": " + why).c_str()));
  DumpUi(true);
}

void Journey::State::DumpUi(bool whole) {
  if (!options.dumpUi) return;
  std::vector<platform::ui::DumpEntry> now = platform::ui::UiEntries();
  for (auto& e : platform::ui::SceneEntries(ui::menus::MainScene::TEMP_SCENE)) now.push_back(std::move(e));
  std::string dump = uiChanges.Next(now, whole);
  // An empty dump prints nothing, and pop_back needs at least one character.
  if (dump.empty()) return;
  dump.pop_back();  // one line a print
  Print(dump);
}

void Journey::State::RaceProgress(double raceSeconds, const race::CarController& car) {
  Note(Format("... race %5.1f s, %5.1f m/s, falls %d", raceSeconds, car.Speed(), car._fallCount));
}

void Journey::State::ReadProfile() {
  // Without a controller or attributes the result keeps the values read last, and Summary shows
  // those.
  if (auto* main = core::MainController::Instance()) {
    if (auto attrs = main->AllAttrs()) {
      result.level = attrs->level();
      result.exp = attrs->exp();
      result.softMoney = attrs->softMoney();
      result.hardMoney = attrs->hardMoney();
    }
  }
}

std::string Journey::State::ProfileText() {
  ReadProfile();
  return Format("level %d (%d exp), %d coins, %d gems", result.level, result.exp, result.softMoney,
                result.hardMoney);
}

std::vector<std::string> Journey::Summary(const JourneyResult& r) {
  std::vector<std::string> lines;
  lines.push_back("journey summary:");
  lines.push_back(Format("  account: %s (player %lld)", r.newAccount ? "registered this run" : "stored pair",
                         (long long)r.userId));
  lines.push_back(Format("  profile: level %d (%d exp), %d coins, %d gems", r.level, r.exp, r.softMoney, r.hardMoney));
  std::string reached;
  // Joined outside Format, whose 255 characters would cut a long list of steps.
  for (const auto& s : r.steps) reached += (reached.empty() ? "" : ", ") + s.name;
  lines.push_back("  reached: " + reached);
  if (r.completed)
    lines.push_back("  the journey reached its end");
  else
    lines.push_back("  stopped at " + r.stoppedAt + ": " + r.why);
  lines.push_back(Format("  %.1f s of game time", r.engineSeconds));
  return lines;
}

}  // namespace app
