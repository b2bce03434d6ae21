/*
 * Covers a handful of independent helpers: picking typed values out of a mixed argument list, time
 * arithmetic, prices, a timer and transliteration of Russian text. The tests share no fixture.
 * Those that depend on process-wide state set it up themselves: the time zone test restores the TZ
 * variable, and the locale test keeps its settings in a temporary folder.
 */
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/extension_methods.h"
#include "core/price.h"
#include "core/time_converter.h"
#include "core/timer_service.h"
#include "core/translit.h"
#include "platform/engine/settings_store.h"
#include "support/engine_driver.h"

namespace core {
namespace {

using namespace std::string_literals;

// The position counts matches of the requested type, not list slots. "second" sits in slot 4 but
// is string number 1. For std::any the empty value and the nullptr are skipped, so the count runs
// "first", 7, "second". A position past the last match or below zero gives the type's default
// value.
TEST(ExtensionMethodsTest, PicksByTypeAndPosition) {
  const std::vector<std::any> args{"first"s, 7, std::any{}, nullptr, "second"s, 2.5f, true};
  EXPECT_EQ(ExtensionMethods::Get<std::string>(args, 0), "first");
  EXPECT_EQ(ExtensionMethods::Get<std::string>(args, 1), "second");
  EXPECT_EQ(ExtensionMethods::Get<std::string>(args, 2), "");
  EXPECT_EQ(ExtensionMethods::Get<int>(args, 0), 7);
  EXPECT_EQ(ExtensionMethods::Get<int>(args, 1), 0);
  EXPECT_FLOAT_EQ(ExtensionMethods::Get<float>(args, 0), 2.5f);
  EXPECT_TRUE(ExtensionMethods::Get<bool>(args, 0));
  EXPECT_EQ(ExtensionMethods::Get<std::string>(args, -1), "");
  // An int is not a long: boxed values match only their own type.
  EXPECT_EQ(ExtensionMethods::Get<long>(args, 0), 0);
  // Every non-null element counts for std::any.
  EXPECT_EQ(std::any_cast<std::string>(ExtensionMethods::Get<std::any>(args, 2)), "second");
}

TEST(ExtensionMethodsTest, CStringsAreTextsAndNullPointersAreSkipped) {
  const auto shared = std::make_shared<int>(3);
  const char* no_text = nullptr;
  // The null text and the empty shared pointer take up no position, so "view" is string number 1
  // and shared is pointer number 0.
  const std::vector<std::any> args{"literal", std::shared_ptr<int>(), no_text, std::string_view("view"),
                                   shared};
  EXPECT_EQ(ExtensionMethods::Get<std::string>(args, 0), "literal");
  EXPECT_EQ(ExtensionMethods::Get<std::string>(args, 1), "view");
  EXPECT_EQ(ExtensionMethods::Get<std::shared_ptr<int>>(args, 0), shared);
  EXPECT_EQ(ExtensionMethods::Get<std::shared_ptr<int>>(args, 1), nullptr);
}

TEST(ExtensionMethodsTest, DefaultsWhenNothingMatches) {
  // The double does not satisfy a request for an int, so both elements are passed over.
  const std::vector<std::any> none{"text"s, 1.0};
  EXPECT_EQ(ExtensionMethods::Get<int>(none, 0), 0);
  EXPECT_FALSE(ExtensionMethods::Get<bool>(none, 0));
  EXPECT_EQ(ExtensionMethods::Get<std::shared_ptr<int>>(none, 0), nullptr);
  EXPECT_EQ(ExtensionMethods::Get<int>(std::vector<std::any>{}, 0), 0);
}

TEST(TimeConverterTest, DifferenceInSeconds) {
  using namespace std::chrono;
  // The 250 ms keep the time off a whole second. Adding 999 us gives 250.999 ms, which is cut back
  // to 250 ms, hence the zero difference expected at the end.
  const system_clock::time_point t = sys_days{2024y / 3 / 10} + 12h + 30min + 250ms;
  EXPECT_FLOAT_EQ(TimeConverter::TimeDifference(t, t), 0.0f);
  EXPECT_FLOAT_EQ(TimeConverter::TimeDifference(t - 1min, t), -60.0f);
  EXPECT_FLOAT_EQ(TimeConverter::TimeDifference(t + 1500ms, t), 1.5f);
  // Sub-millisecond parts are cut before subtracting.
  EXPECT_FLOAT_EQ(TimeConverter::TimeDifference(t + 999us, t), 0.0f);
}

TEST(TimeConverterTest, LocalTimesAreConvertedThroughTheTimeZone) {
  using namespace std::chrono;
  const char* old_tz = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old_tz ? old_tz : "";
  // POSIX zone strings count hours west of UTC as positive, so a zone ahead of UTC carries a minus
  // sign.
  setenv("TZ", "UTC-3", 1);  // three hours east of UTC
  tzset();
  // 15:00 local time in this zone is 12:00 UTC.
  const local_time<system_clock::duration> local{local_days{2024y / 3 / 10}.time_since_epoch() + 15h};
  const system_clock::time_point utc = sys_days{2024y / 3 / 10} + 12h;
  EXPECT_EQ(TimeConverter::ToUniversal(local), utc);
  EXPECT_FLOAT_EQ(TimeConverter::TimeDifference(local + 10s, local), 10.0f);
  // A variable that was unset is removed again and not set to an empty text; tzset then makes the
  // C library reread it.
  if (old_tz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST(PriceTest, CurrencyKind) {
  // A price without any value counts as hard, and so does one with both parts; the soft part
  // decides when it stands alone.
  EXPECT_TRUE(Price(0, 0).IsCurrencyHard());
  EXPECT_FALSE(Price(5, 0).IsCurrencyHard());
  EXPECT_TRUE(Price(5, 3).IsCurrencyHard());
  const Price hard(40, true);
  EXPECT_EQ(hard.SoftValue, 0);
  EXPECT_EQ(hard.HardValue, 40);
  Price p(40, false);
  EXPECT_EQ(p.SoftValue, 40);
  EXPECT_EQ(p.HardValue, 0);
  // A bool as second argument selects the form that takes one amount and its currency, and it
  // zeroes the other part: the soft 40 is gone afterwards. Two ints set both parts, as in the next
  // call.
  p.SetValue(3, true);
  EXPECT_EQ(p.SoftValue, 0);
  EXPECT_EQ(p.HardValue, 3);
  p.SetValue(1, 2);
  EXPECT_EQ(p.SoftValue, 1);
  EXPECT_EQ(p.HardValue, 2);
}

TEST(TimerServiceTest, PlaceholderClock) {
  TimerService timer;
  EXPECT_EQ(timer.ServerTime(), 46546546546);
  // The request leaves the reported time unchanged.
  timer.GetServerTime();
  EXPECT_EQ(timer.ServerTime(), 46546546546);
  EXPECT_EQ(timer.GetRemainingTime(), 0);
}

TEST(TranslitTest, Text) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A capital that becomes several Latin letters is written fully in capitals when the next
  // character is a capital or the text ends, otherwise just its first letter is. So "Ж" alone
  // gives "ZH", while "Жук" gives "Zhuk". The hard sign turns into an apostrophe, and the soft
  // sign disappears.
  const Case cases[] = {
      {"Щука", "Shchuka"},
      {"ЩУКА", "SHCHUKA"},
      {"Ж", "ZH"},
      {"ЁЖ", "EZH"},
      {"Мягкий", "Myagkiy"},
      {"Объезд", "Ob'ezd"},
      {"Жук 2", "Zhuk 2"},
      {"Ж 1", "Zh 1"},  // a blank counts as lower case
      {"ЖY", "ZHY"},
      {"Съешь же ещё этих мягких булок", "S'esh zhe eshche etikh myagkikh bulok"},
      {"Drift Кинг!", "Drift King!"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Translit::TransliterateText(c.in), c.out) << "input: " << c.in;
  }
}

TEST(TranslitTest, RussianLocaleSettingKeepsText) {
  // Declared before the driver, so the folder outlives the engine that stores its settings there.
  test_support::TempFolder folder;
  platform::engine::EngineConfig config;
  config.persistentDataPath = folder.Path();
  test_support::EngineDriver driver(config);
  platform::engine::SettingsStore& store = driver.Engine().Settings();

  EXPECT_EQ(Translit::Transliterate("Мягкий"), "Myagkiy");  // no setting
  store.SetString(Translit::kLocaleSettingKey, "ru");
  EXPECT_EQ(Translit::Transliterate("Мягкий"), "Мягкий");
  store.SetString(Translit::kLocaleSettingKey, "en");
  EXPECT_EQ(Translit::Transliterate("Мягкий"), "Myagkiy");
  EXPECT_EQ(Translit::Transliterate(""), "");
  // The raw key, not a prefixed one.
  store.SetString("dev_com.velkor.app.Locale", "ru");
  // The setting under kLocaleSettingKey is still "en", so a lookup by the prefixed name would show
  // up here as unchanged text.
  EXPECT_EQ(Translit::Transliterate("Ж"), "ZH");
}

}  // namespace
}  // namespace core
