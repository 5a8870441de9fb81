// Times as the user types them and as the plug-in stamps them: seconds read
// from the command line, and the granule position a packet's time came
// from.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "host/host_stream.h"
#include "tools/ogghost/cli/command_line.h"
#include "tools/ogghost/plugin_host/chain_decoder.h"

namespace {

using ogghost::GranuleOfTime;
using ogghost::ParseTime;
using ogghost::UsageError;

TEST(ToolTime, ParseTimeReadsDecimalSecondsToTheNearestUnit) {
  struct Case {
    const char* text;
    std::optional<Time100ns> units;
  } cases[] = {
      {"0", 0},
      {"1", kUnitsPerSecond},
      {"1.5", 15000000},
      {"0.00000006", 1},  // to the nearest unit
      {"0.00000004", 0},
      {"2e1", 20 * kUnitsPerSecond},
      {"+3", 3 * kUnitsPerSecond},
      {"", std::nullopt},
      {"1.2.3", std::nullopt},
      {"0x10", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {" 1", std::nullopt},
      {"1s", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseTime(c.text, "--at"), c.units) << c.text;
}

TEST(ToolTime, ParseTimeRefusesTimesTheHostCannotAskFor) {
  for (const char* text : {"-1", "-0.5", "1e12", "1e308"}) {
    try {
      ParseTime(text, "--at");
      ADD_FAILURE() << text << " was taken";
    } catch (const UsageError& e) {
      // The option and the text, so that the user sees which one.
      EXPECT_EQ(std::string(e.what()).rfind(std::string("--at: '") + text + "'", 0), 0u)
          << e.what();
    }
  }
  // The longest time taken still fits a 64-bit count of units.
  const std::optional<Time100ns> longest = ParseTime("920000000000", "--at");
  ASSERT_TRUE(longest.has_value());
  EXPECT_EQ(*longest, int64_t{920000000000} * kUnitsPerSecond);
}

TEST(ToolTime, GranuleOfTimeUndoesThePluginsStamp) {
  // The plug-in stamps granulepos x 10^7 / rate, truncated.
  for (int64_t rate : {8000, 11025, 44100, 48000, 96000, 192000, 9999999}) {
    for (int64_t granule : {int64_t{1}, int64_t{2}, int64_t{1023}, int64_t{44100},
                            int64_t{123456789}, INT64_MAX / kUnitsPerSecond}) {
      const int64_t time = granule * kUnitsPerSecond / rate;
      EXPECT_EQ(GranuleOfTime(time, rate), granule) << rate << " " << granule;
    }
  }
}

TEST(ToolTime, GranuleOfTimeIsNoneWhereNoStampGivesTheTime) {
  EXPECT_EQ(GranuleOfTime(-1, 44100), -1);
  EXPECT_EQ(GranuleOfTime(kUnitsPerSecond, 0), -1);
  EXPECT_EQ(GranuleOfTime(kUnitsPerSecond, -44100), -1);
  // At 10^7 Hz and above two granule positions share a time.
  EXPECT_EQ(GranuleOfTime(kUnitsPerSecond, kUnitsPerSecond), -1);
}

}  // namespace
