// The weather in words, what is coming, and a weather change once the new text has held for 20 s,
// through the real snapshot comparison on the injected clock.
#include <fmt/format.h>

#include "common/joaat.h"
#include "program/base/port.h"
#include "program/senses/weather.h"
#include "program/templates/catalogue_records.h"
#include "program/templates/senses_port.h"
#include "tests/program/senses/senses_fixture.h"

namespace corvane::senses::test {
namespace {

using namespace std::chrono_literals;

struct WeatherCase {
  const char* prev;
  const char* next;  // "" for none
  std::optional<double> mix, rain;
  const char* text;
  bool raining;
};

Snapshot weatherSnapshot(const WeatherCase& c) {
  Snapshot s;
  s.WeatherState.Prev = joaat(c.prev);
  s.WeatherState.Next = *c.next ? joaat(c.next) : 0;
  s.WeatherState.Mix = c.mix;
  s.WeatherState.Rain = c.rain;
  return s;
}

TEST(WeatherNow, TheWeatherAndWhatFallsRightNow) {
  const WeatherCase cases[] = {
      {"sunny", "", {}, 0.2, "Sunny, light rain falling", true},
      {"rain", "", {}, 0.01, "Cloudy, dry right now (nothing falling)", false},
      {"am_shower_thin_sp", "", {}, 0.0, "Thin Clouds, dry right now (nothing falling)", false},
      {"am_shower_clear_sp", "", {}, 0.0, "Clearing, dry right now (nothing falling)", false},
      {"thunder", "", {}, 0.0, "Heavy Clouds, dry right now (nothing falling)", false},
      {"sunny", "", {}, 0.0, "Sunny", false},
      {"rain", "", {}, 0.05, "Rain, raining now", true},
      {"sunny", "", {}, 0.35, "Sunny, raining", true},
      {"sunny", "", {}, 0.7, "Sunny, heavy rain", true},
      {"rain", "", {}, {}, "Rain", true},
      {"sunny", "", {}, {}, "Sunny", false},
      {"sunny", "rain", 0.5, {}, "Rain", true},
      {"sunny", "rain", 0.49, {}, "Sunny", false},
  };
  for (const auto& c : cases) {
    Snapshot s = weatherSnapshot(c);
    auto now = weatherNow(&s);
    EXPECT_EQ(now.Text, c.text) << c.prev << " " << c.next;
    EXPECT_EQ(now.Raining, c.raining) << c.text;
  }
  EXPECT_EQ(weatherNow(nullptr).Text, "unknown");
}

TEST(WeatherNow, WhatIsComing) {
  const WeatherCase cases[] = {
      {"sunny", "rain", 0.3, {}, ", rain possible later (not raining yet)", false},
      {"sunny", "clouds", {}, {}, ", turning cloudy", false},
      {"sunny", "clouds", 0.5, {}, "", false},
      {"sunny", "sunny", 0.2, {}, "", false},
      {"sunny", "", 0.2, {}, "", false},
  };
  for (const auto& c : cases) {
    Snapshot s = weatherSnapshot(c);
    EXPECT_EQ(weatherNextText(s), c.text) << c.next;
    EXPECT_EQ(weatherNow(&s).Next, c.text) << "the world block reads it beside the text";
  }
}

TEST(WeatherNow, WetNames) {
  for (const char* wet : {"Rain", "Light SHOWERS", "drizzle", "Thunderstorm", "Downpour", "Hurricane"})
    EXPECT_TRUE(weatherIsWet(wet)) << wet;
  for (const char* dry : {"Sunny", "Foggy", "Cloudy"}) EXPECT_FALSE(weatherIsWet(dry)) << dry;
}

class WeatherChanges : public SensesTest {
 protected:
  // A snapshot with a weather, a second after the last.
  std::vector<std::string> weatherFor(const char* name, double rain, int seconds) {
    std::vector<std::string> texts;
    for (int i = 0; i < seconds; ++i) {
      testClock().advance(1s);
      snap(SnapshotLine().ms(1).set("weather", {{"prev", joaat(name)}, {"next", joaat(name)}, {"rain", rain}}));
      for (const auto& e : events())
        if (e.Type == "weather_change") texts.push_back(e.Text);
    }
    return texts;
  }
};

TEST_F(WeatherChanges, ANewTextMustHoldFor20s) {
  EXPECT_TRUE(weatherFor("sunny", 0, 30).empty()) << "the first settled weather is no change";
  EXPECT_TRUE(weatherFor("rain", 0.5, 19).empty());
  EXPECT_TRUE(weatherFor("sunny", 0, 30).empty()) << "back within 19 s";
  EXPECT_EQ(weatherFor("rain", 0.5, 21),
            std::vector<std::string>{"The weather changed from sunny to rain, raining now"});
  EXPECT_EQ(weatherFor("rain", 0.01, 21),
            std::vector<std::string>{"The weather changed from rain, raining now to cloudy, dry right now (nothing "
                                     "falling)"})
      << "what falls is part of the text";
  EXPECT_EQ(portOf<templates::SensesPort>()->weatherNow(*currentWorld()).Text,
            "Cloudy, dry right now (nothing falling)");
}

}  // namespace
}  // namespace corvane::senses::test
