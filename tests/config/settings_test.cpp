// The settings table against the record: every entry reaches its own bytes; the look-up by
// name; the decimal numbers that values are read with.
#include "config/settings.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "config/text_rules.h"

namespace brind {
namespace {

struct Placement {
  const char* name;
  std::size_t offset;    // of the value in the encoded record
  std::size_t capacity;  // a text: the characters the record holds
};

// The layout as the file has it, written out apart from the record's own offsets.
const Placement kPlacements[] = {
    {"sysop-name", 0, 50},       {"bbs-name", 51, 50},       {"format-phone", 102, 0},
    {"highlight-color", 103, 0}, {"text-color", 105, 0},     {"prompt-color", 107, 0},
    {"bar-color", 109, 0},       {"protocol-name", 111, 20}, {"protocol-command", 132, 50},
};

std::size_t ChangedBytes(const ConfigBytes& before, const ConfigBytes& after) {
  std::size_t changed = 0;
  for (std::size_t b = 0; b < after.size(); ++b) changed += after[b] != before[b] ? 1U : 0U;
  return changed;
}

TEST(SettingsTable, EveryEntryReachesItsOwnBytes) {
  ASSERT_EQ(std::size(kPlacements), kSettings.size());
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    const Setting& s = kSettings[i];
    const Placement& p = kPlacements[i];
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.name, p.name);
    EXPECT_EQ(&SettingFor(s.id), &s);
    EXPECT_EQ(s.capacity, p.capacity);
    ConfigRecord record{};
    const ConfigBytes before = Encode(record);
    if (s.kind == SettingKind::kText) {
      // The field holds the capacity and no more; a value of the whole capacity: its
      // length and its last character land in place.
      AssignText(record, s, std::string(s.capacity + 1, 'x'));
      EXPECT_EQ(TextOf(record, s), std::string(s.capacity, 'x'));
      const ConfigBytes after = Encode(record);
      EXPECT_EQ(after[p.offset], s.capacity);
      EXPECT_EQ(after[p.offset + s.capacity], 'x');
    } else if (s.kind == SettingKind::kColor) {
      record.*s.color = 0x0102;
      const ConfigBytes after = Encode(record);
      EXPECT_EQ(after[p.offset], 0x02);
      EXPECT_EQ(after[p.offset + 1], 0x01);
    } else if (s.kind == SettingKind::kYesNo) {
      // Its byte, set apart from the record below, which stays as it was.
      ConfigRecord yes{};
      yes.*s.flag = 1;
      const ConfigBytes bytes = Encode(yes);
      EXPECT_EQ(bytes[p.offset], 1);
      EXPECT_EQ(ChangedBytes(before, bytes), 1U);
    }
    if (s.kind != SettingKind::kText) {
      // No text reaches a setting of another kind.
      AssignText(record, s, "xyz");
      EXPECT_EQ(TextOf(record, s), "");
    }
    // Nothing else changed.
    const std::size_t expected =
        s.kind == SettingKind::kText ? s.capacity + 1 : (s.kind == SettingKind::kColor ? 2 : 0);
    EXPECT_EQ(ChangedBytes(before, Encode(record)), expected);
  }
}

TEST(SettingsTable, FoundByTheirScriptNamesOnly) {
  for (const Setting& s : kSettings) EXPECT_EQ(FindSetting(s.name), &s) << s.name;
  for (const char* name : {"", "sysop", "Sysop-Name", "sysop-name ", "colour", "bar_color"})
    EXPECT_EQ(FindSetting(name), nullptr) << name;
}

TEST(ParseDecimal, ANumberIsToldApartFromNoNumber) {
  struct Case {
    std::string text;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"-1", -1},
      {"+7", 7},
      {"-0", 0},
      {"0015", 15},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"1 ", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"\xb1"
       "1",
       std::nullopt},  // a byte above 127 is no digit
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << '"' << c.text << '"';
}

// A count (a security level, a number of minutes) has digits only and stays in its range.
TEST(ParseCount, DigitsWithinTheRange) {
  struct Case {
    std::string text;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"0", 0},
      {"255", 255},
      {"0100", 100},
      {"256", std::nullopt},
      {"+1", std::nullopt},
      {"-0", std::nullopt},
      {"", std::nullopt},
      {" 1", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseCount(c.text, 0, 255), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace brind
