/*
 * Supplies the fixed pool of nicknames that stands behind BotData. The list lives inside its
 * accessor, so callers share one read-only vector and nothing is loaded or allocated until the
 * first call.
 */
#include "interfaces/race/bot_data.h"

namespace race {

// Returns a reference to the same vector on each call, valid until static destruction at program
// exit. Callers can index it without copying, but must keep the index below size() themselves,
// since operator[] does not check it.
const std::vector<std::string>& BotData::BOT_NAMES() {
  // A function-local static is built once, on first use, and C++ makes that initialisation
  // thread-safe. It also lets other static initialisers call this without depending on the order
  // of translation units. Latin and Cyrillic names are mixed, so bytes and letters differ: in
  // UTF-8 "Лиса" has four letters but size() 8. Cutting a name by bytes could split a letter.
  static const std::vector<std::string> names = {
      "DriftKing",    "Shadow77",     "Вася_Турбо",   "NightRider",   "Kolya2009",    "TurboSnail",
      "МаксимПро",    "SpeedyGo",     "Alex_Drift",   "Рыжий",        "BlazeRunner",  "Nitro_Nick",
      "Sanya_K",      "GhostLap",     "Катюша",       "Viper_X",      "drift_queen",  "Бешеный_Кот",
      "ZeroGravity",  "Dimon",        "RoadHog",      "Ivan_Racer",   "Молния",       "TokyoDrift",
      "lil_pedal",    "Серёга_99",    "ApexHunter",   "Mishka",       "Skid_Mark",    "Тормоз",
      "RacerGirl",    "Pashok",       "CornerCutter", "Злой_Дрифтер", "Neon_Fox",     "Artem_2010",
      "BurnoutBob",   "Лёха",         "HyperLane",    "kira_v",       "SlideMaster",  "Жека_Газ",
      "FastFurious",  "Tolik",        "RedLine",      "Олежка",       "Wheelie",      "Stas_Pro",
      "DustDevil",    "Ксюша_Драйв",  "GearGrinder",  "Vovan",        "ThunderBolt",  "Пушистый",
      "Mad_Max_RU",   "Egor_X",       "Spinout",      "Кирпич",       "QuickSilver",  "Andrey",
      "PitStop",      "Лиса",         "Overdrive",    "Misha_Turbo",  "ChromeWolf",   "Гонщик2000",
      "DriftLord",    "Danya",        "Sparky",       "Настя",        "Torque",       "Vitya_Drift",
      "BananaPeel",   "Борода",       "RocketLeo",    "Sergey_M",     "Handbrake",    "Котлета",
      "SkyRacer",     "Yura",         "Pixel_Car",    "Тихоня",       "Drifter_01",   "Ilya_K",
      "SmokeShow",    "Медведь",      "FlashLine",    "Roma_GT",      "Gravel",       "Пуля",
      "NoBrakes",     "Vlad_Speed",   "Hotshot",      "Малыш",        "Turbo_Tom",    "Kostya",
      "SideSwipe",    "Ёжик",         "Mach5",        "Nikita_R",     "Cobra",        "Шумахер",
      "LuckyLap",     "Boris",        "DonutKing",    "Маша_Ракета",  "StreetAce",    "Gosha",
      "Velocity",     "Дед_Мазай",    "Kart_Kid",     "Timur",        "RallyCat",     "Сокол",
      "Slipstream",   "Petya_Fast",   "Throttle",     "Ураган",       "Zoomer",       "Denis",
      "FrostByte",    "Барсик",       "Checkered",    "Lena_Drift",   "BlackMamba",   "Вжух",
      "Octane",       "Zhenya",       "ShiftUp",      "Танкист",      "Drift_Ninja",  "Anton",
      "Ricochet",     "Кузя",         "GoKart",       "Sveta",        "Tailgate",     "Бублик",
      "Afterburner",
  };
  return names;
}

}  // namespace race
