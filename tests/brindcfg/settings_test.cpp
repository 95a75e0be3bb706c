// Values of the settings: what is taken, what is refused and why, how values are written.
#include "brindcfg/settings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>

#include "brindcfg/settings_text.h"
#include "tests/support/record_bytes.h"

namespace brind {
namespace {

// Runs the test under one LC_CTYPE, and puts the old one back.
class InLocale {
 public:
  // The old name is copied into a string before the switch, because a later setlocale call may
  // overwrite the buffer that the query returned.
  explicit InLocale(const char* name) : previous_(std::setlocale(LC_CTYPE, nullptr)) {
    // setlocale returns null for a locale that is not installed and changes nothing then, so the
    // test must assert ok() before it trusts any converted text.
    ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  // Runs on a failed ASSERT too, which returns from the test body, so that one test's character
  // set does not leak into the next.
  ~InLocale() { std::setlocale(LC_CTYPE, previous_.c_str()); }
  // A copy would put the old locale back a second time, perhaps in the middle of another object's
  // scope.
  InLocale(const InLocale&) = delete;
  InLocale& operator=(const InLocale&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};

// Looks a setting up by name for the tests. An unknown name is reported with EXPECT, since ASSERT
// can stand only in functions that return void, and the first setting then stands in so that the
// reference is valid.
const Setting& Named(std::string_view name) {
  const Setting* setting = FindSetting(name);
  EXPECT_NE(setting, nullptr) << name;
  return setting != nullptr ? *setting : kSettings[0];
}

ConfigRecord FromBytes(const test::Bytes& bytes) {
  // The span has a fixed extent, so the bytes must number exactly kConfigRecordSize; any other
  // count is undefined behaviour.
  return DecodeConfig(std::span<const std::uint8_t, kConfigRecordSize>(bytes.data(), bytes.size()));
}

// One row: a value as given and what must come of it. With an error the two results are not looked
// at; without one, the setting's kind decides whether cp437 or number is compared.
struct ValueCase {
  const char* setting;
  std::string given;
  ValueSyntax syntax;
  std::string error{};  // empty: taken
  std::string cp437{};  // a text taken, as code page 437 bytes
  int number = 0;       // a colour or yes/no taken
};

constexpr ValueSyntax kPlain = ValueSyntax::kPlain;
constexpr ValueSyntax kImport = ValueSyntax::kImport;

// The common end of the message for a character that exists in code page 437 but lies below 32. It
// must stay above kValueCases: both are built at start-up in the order of their definitions, and
// the rows append this string.
const std::string kTextRule =
    "of code page 437, a control code; a text holds the printable characters, codes 32 to 255";

// Checked against the default record, whose values none of these equals.
const ValueCase kValueCases[] = {
    // Texts as set takes them: the locale's characters converted to code page 437.
    {"sysop-name", "Mira Ostholm", kPlain, "", "Mira Ostholm"},
    {"sysop-name", "J\u00fcrgen \u00c5s", kPlain, "", "J\x81rgen \x8fs"},
    {"bbs-name", "\u2554\u2550\u2557 \u2302\u00a0", kPlain, "", "\xc9\xcd\xbb \x7f\xff"},
    {"protocol-command", "C:\\x41 %F", kPlain, "", "C:\\x41 %F"},  // no escapes in set
    {"sysop-name", "", kPlain, "", ""},
    {"sysop-name", std::string(50, 'x'), kPlain, "", std::string(50, 'x')},
    {"sysop-name", std::string(51, 'x'), kPlain,
     "\"" + std::string(51, 'x') + "\": 51 characters; sysop-name holds at most 50"},
    {"protocol-name", std::string(21, 'z'), kPlain,
     "\"" + std::string(21, 'z') + "\": 21 characters; protocol-name holds at most 20"},
    {"bbs-name", "Snow \u2603", kPlain,
     "\"Snow \u2603\": character 6 \"\u2603\" (U+2603) is not in code page 437"},
    {"bbs-name", "A\tB", kPlain,
     "\"A\\x09B\": character 2 is the control character U+0009; a text holds printable "
     "characters only"},
    {"bbs-name", "\x1b[2J", kPlain,
     "\"\\x1b[2J\": character 1 is the control character U+001B; a text holds printable "
     "characters only"},
    {"bbs-name", "x\u009b", kPlain,
     "\"x\\xc2\\x9b\": character 2 is the control character U+009B; a text holds printable "
     "characters only"},
    {"sysop-name", "J\xfcrgen", kPlain,
     "\"J\\xfcrgen\": byte 2 (\\xfc) is not valid UTF-8, the locale's character set"},
    {"sysop-name", "\xc0\xaf", kPlain,  // an overlong "/"
     "\"\\xc0\\xaf\": byte 1 (\\xc0) is not valid UTF-8, the locale's character set"},
    {"sysop-name", "\u263a Bob", kPlain,
     "\"\u263a Bob\": character 1 \"\u263a\" is code 1 " + kTextRule},

    // Texts as import takes them: quoted, with escapes.
    {"sysop-name", "\"Mira\"", kImport, "", "Mira"},
    {"sysop-name", "\"a\\\\b\\\"c\"", kImport, "", "a\\b\"c"},
    {"sysop-name", "\"\\x41\\xC4\\xff\u00e9\"", kImport, "", "A\xc4\xff\x82"},
    {"sysop-name", "\"\"", kImport, "", ""},
    {"sysop-name", "Mira", kImport, "Mira: a text is written in double quotes"},
    {"sysop-name", "\"Mira", kImport, "\"Mira: the closing double quote is missing"},
    {"sysop-name", "\"Mi\"ra\"", kImport, "\"Mi\"ra\": text after the closing double quote"},
    {"sysop-name", "\"a\\qb\"", kImport,
     "\"a\\qb\": \"\\q\" is no escape: write \\\\ for a backslash, \\\" for a double quote, "
     "\\xNN for the code NN (two hexadecimal digits)"},
    {"sysop-name", "\"\\x4\"", kImport,
     "\"\\x4\": \"\\x\" is no escape: write \\\\ for a backslash, \\\" for a double quote, "
     "\\xNN for the code NN (two hexadecimal digits)"},
    {"sysop-name", "\"A\\x07\"", kImport, "\"A\\x07\": character 2 \\x07 is code 7 " + kTextRule},
    {"sysop-name", "\"\\x00\"", kImport, "\"\\x00\": character 1 \\x00 is code 0 " + kTextRule},

    // Colours and yes/no, the same in both syntaxes.
    {"highlight-color", "0", kPlain, "", "", 0},
    {"highlight-color", "15", kPlain, "", "", 15},
    {"highlight-color", "-1", kPlain, "", "", -1},
    {"highlight-color", "007", kImport, "", "", 7},
    {"highlight-color", "000015", kPlain, "", "", 15},
    {"highlight-color", "0000015", kPlain, "\"0000015\": a colour is -1 (empty) or 0 to 15"},
    {"bar-color", "7", kPlain, "", "", 7},
    {"highlight-color", "16", kPlain, "\"16\": a colour is -1 (empty) or 0 to 15"},
    {"text-color", "-2", kPlain, "\"-2\": a colour is -1 (empty) or 0 to 15"},
    {"prompt-color", "", kPlain, "\"\": a colour is -1 (empty) or 0 to 15"},
    {"prompt-color", "+3", kPlain, "\"+3\": a colour is -1 (empty) or 0 to 15"},
    {"prompt-color", "1.5", kPlain, "\"1.5\": a colour is -1 (empty) or 0 to 15"},
    {"prompt-color", "65545", kPlain, "\"65545\": a colour is -1 (empty) or 0 to 15"},
    {"prompt-color", "white", kImport, "white: a colour is -1 (empty) or 0 to 15"},
    {"bar-color", "8", kPlain, "\"8\": the bar colour is -1 (empty) or 0 to 7"},
    {"format-phone", "yes", kPlain, "", "", 1},
    {"format-phone", "no", kImport, "", "", 0},
};

TEST(SettingValues, TakenAndRefusedWithTheSettingsRule) {
  const InLocale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  const ConfigRecord current = DefaultConfigRecord();
  for (const ValueCase& c : kValueCases) {
    SCOPED_TRACE(std::string(c.setting) + " " + c.given);
    const ValueCheck check = CheckValue(Named(c.setting), c.given, c.syntax, current);
    // The whole message is compared, so a change of wording in the settings code must be made in
    // the table too. Near misses sit side by side there: "000015" is 15 but one more zero is
    // refused, and 65545, which cut to 16 bits would be 9, is refused as well.
    EXPECT_EQ(check.error, c.error);
    if (!c.error.empty()) continue;
    // Colours and yes/no share the number field, so only a text needs the other comparison.
    if (Named(c.setting).kind == SettingKind::kText) {
      EXPECT_EQ(check.value.cp437, c.cp437);
    } else {
      EXPECT_EQ(check.value.number, c.number);
    }
  }
}

// format-phone takes the words scripts write for yes and no, in any letter case, in both
// syntaxes; nothing near them.
TEST(SettingValues, YesAndNoInTheWordsScriptsWrite) {
  const struct {
    int taken;  // 1 yes, 0 no, -1 refused
    // Strings rather than char pointers, so that a word can hold a NUL: the last refused one is
    // "yes" and a zero byte, four characters long, which as a pointer would end after "yes" and be
    // taken.
    std::vector<std::string> words;
  } groups[] = {
      {1, {"yes", "YES", "Yes", "true", "TRUE", "True", "on", "ON", "oN", "1"}},
      {0, {"no", "NO", "No", "false", "FALSE", "off", "Off", "0"}},
      {-1, {"y",   "n",  "t",     "f",    "2",       "-1",         "01",
            "00",  "",   " yes",  "yes ", "yes\n",   "yess",       "ye",
            "onn", "of", "truee", "nein", "\"yes\"", "Y\xc3\x89S", std::string("yes\0", 4)}},
  };
  const ConfigRecord current = DefaultConfigRecord();
  for (const auto& group : groups) {
    for (const std::string& word : group.words) {
      for (ValueSyntax syntax : {kPlain, kImport}) {
        // The syntax is cast because a scoped enumeration does not print by itself; the quotes
        // make blanks at either end of a word visible.
        SCOPED_TRACE(testing::Message() << "\"" << word << "\" " << int(syntax));
        const ValueCheck check = CheckValue(Named("format-phone"), word, syntax, current);
        // Of the words above, this is true for "\"yes\"" in an import alone; the same word in
        // plain syntax gets the general message.
        if (group.taken < 0) {
          // In an import a quoted word is told that yes and no take no quotes.
          const bool quoted = syntax == kImport && word.starts_with('"');
          // Only the end is compared, because the message starts with the value, and how that is
          // written depends on the syntax: in quotes for plain, as it stands for import.
          EXPECT_TRUE(check.error.ends_with(
              quoted ? ": yes and no are written without double quotes"
                     : ": format-phone is yes or no (or true/false, on/off, 1/0)"))
              << check.error;
          continue;
        }
        EXPECT_EQ(check.error, "");
        EXPECT_EQ(check.value.number, group.taken);
      }
    }
  }
}

// count times the escape of code 31.
std::string Escapes(int count) {
  // Each round adds four characters, a backslash, x, 1 and f, which an import reads as one code:
  // Escapes(20) is 80 characters long and stands for 20 codes.
  std::string out;
  for (int i = 0; i < count; ++i) out += "\\x1f";
  return out;
}

// The editor gives back a field's value when nothing is typed, so the stored value
// is taken whatever it is; a value next to it is not.
TEST(SettingValues, TheStoredValueIsAlwaysTaken) {
  const InLocale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  test::Bytes bytes = test::DefaultRecord();
  // The literal is split after \x01 because a hexadecimal escape takes in every hexadecimal digit
  // that follows: "\x01B" would be the one code 0x1B.
  test::PutString(bytes, 0,
                  std::string("A\x01"
                              "B",
                              3));
  // Twenty codes fill protocol-name to its capacity, and code 31 is below the 32 that a new text
  // must start from, so nothing but being equal to the stored text can get it taken.
  test::PutString(bytes, 111, std::string(20, '\x1f'));
  // Neither this colour nor the 300 below is in its setting's range, so a taken case proves the
  // comparison with the record and not the range check.
  test::PutWord(bytes, 103, -12);
  test::PutWord(bytes, 109, 300);
  const ConfigRecord current = FromBytes(bytes);
  const struct {
    const char* setting;
    std::string given;
    ValueSyntax syntax;
    bool taken;
  } cases[] = {
      {"sysop-name", "\"A\\x01B\"", kImport, true},
      {"sysop-name", "A\u263aB", kPlain, true},  // the glyph of code 1
      {"sysop-name", "\"A\\x01C\"", kImport, false},
      {"protocol-name", "\"" + Escapes(20) + "\"", kImport, true},
      {"protocol-name", "\"" + Escapes(19) + "\"", kImport, false},
      {"highlight-color", "-12", kPlain, true},
      {"highlight-color", "-13", kPlain, false},
      {"bar-color", "300", kImport, true},
      {"bar-color", "301", kImport, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + c.given);
    // Only whether there is an error counts here. The refused cases miss the stored value by one
    // step: another last letter, 19 codes for 20, -13 for -12, 301 for 300.
    EXPECT_EQ(CheckValue(Named(c.setting), c.given, c.syntax, current).error.empty(), c.taken);
  }
}

TEST(SettingValues, StoringKeepsEveryByteNotSet) {
  test::Bytes bytes = test::SampleRecord();  // 0x5A behind every string
  bytes[102] = 2;                            // yes, written by another program
  const ConfigRecord sample = FromBytes(bytes);

  ConfigRecord record = sample;
  StoreValue(record, Named("sysop-name"), {"Al", 0});
  // The stored 2 already means yes, so storing yes must leave it alone: expected[102] is not
  // touched before the first comparison and is still 2 there.
  StoreValue(record, Named("format-phone"), {"", 1});
  ConfigBytes expected{};
  std::copy(bytes.begin(), bytes.end(), expected.begin());
  // A string is stored as a length byte and then its characters, so "Al" changes bytes 0 to 2 and
  // nothing behind them.
  expected[0] = 2;
  expected[1] = 'A';
  expected[2] = 'l';  // the rest of "Mira Ostholm" and the 0x5A stay behind
  EXPECT_EQ(Encode(record), expected);

  StoreValue(record, Named("format-phone"), {"", 0});
  StoreValue(record, Named("bar-color"), {"", -1});
  expected[102] = 0;
  // -1 as a 16-bit number is 0xFFFF, so both bytes of the colour become 0xFF.
  expected[109] = 0xFF;
  expected[110] = 0xFF;
  EXPECT_EQ(Encode(record), expected);
  StoreValue(record, Named("format-phone"), {"", 1});
  // Going from no to yes is a real change and writes 1; the earlier 2 does not come back.
  expected[102] = 1;
  EXPECT_EQ(Encode(record), expected);
}

// A length byte above the capacity (a damaged file) stays while the value is the same.
TEST(SettingValues, AnEqualTextLeavesEvenADamagedLengthByte) {
  test::Bytes bytes = test::DefaultRecord();
  bytes[111] = 200;
  ConfigRecord record = FromBytes(bytes);
  // The text is copied out of the record first, so what is stored does not depend on the bytes
  // being written. Writing the length anew would give at most 20, the capacity, and so lose the
  // 200.
  StoreValue(record, Named("protocol-name"), {std::string(record.ProtocolName.Chars()), 0});
  EXPECT_EQ(Encode(record)[111], 200);
}

TEST(SettingValues, TextsInTheirThreeForms) {
  // Ten codes that the forms treat differently: two control codes, a letter, five from 0x7F up, a
  // backslash and a double quote. The split after \x01 keeps the A out of the escape.
  const std::string sample(
      "\x01"
      "A\x1b\x7f\x80\x9b\xc4\xff\\\"",
      10);
  {
    // The block ends this locale before the next one is set, so each set of forms is made under
    // its own character set.
    const InLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    EXPECT_EQ(FormatCp437(sample, TextForm::kShown),
              "\\x01A\\x1b\u2302\u00c7\u00a2\u2500\u00a0\\\"");
    EXPECT_EQ(FormatCp437(sample, TextForm::kQuoted),
              "\"\\x01A\\x1b\u2302\u00c7\u00a2\u2500\u00a0\\\\\\\"\"");
    EXPECT_EQ(FormatCp437(sample, TextForm::kJson),
              "\"\\u0001A\\u001b\u2302\u00c7\u00a2\u2500\u00a0\\\\\\\"\"");
  }
  {
    const InLocale ascii("C");
    ASSERT_TRUE(ascii.ok());
    EXPECT_EQ(FormatCp437(sample, TextForm::kShown), "\\x01A\\x1b\\x7f\\x80\\x9b\\xc4\\xff\\\"");
    EXPECT_EQ(FormatCp437(sample, TextForm::kJson),
              "\"\\u0001A\\u001b\\u2302\\u00c7\\u00a2\\u2500\\u00a0\\\\\\\"\"");
  }
}

TEST(SettingValues, ColoursAndYesNoAsWritten) {
  test::Bytes bytes = test::DefaultRecord();
  // Any byte but 0 reads as yes, so 7 has to be written like 1.
  bytes[102] = 7;
  test::PutWord(bytes, 109, -1);
  const ConfigRecord record = FromBytes(bytes);
  EXPECT_EQ(FormatValue(record, Named("format-phone"), TextForm::kShown), "yes");
  EXPECT_EQ(FormatValue(record, Named("format-phone"), TextForm::kJson), "true");
  EXPECT_EQ(FormatValue(record, Named("bar-color"), TextForm::kQuoted), "-1");
  EXPECT_EQ(FormatValue(record, Named("text-color"), TextForm::kJson), "11");
  // -1 has a name of its own, while a number that is no colour, such as 16, gives an empty one.
  EXPECT_EQ(ColorName(-1), "empty");
  EXPECT_EQ(ColorName(6), "brown");
  EXPECT_EQ(ColorName(16), "");
}

// What export writes, import takes back to the same bytes: for any record at all,
// under a UTF-8 locale and under the plain ASCII one.
TEST(SettingValues, ExportThenImportGivesBackEveryByte) {
  // A fixed seed gives the same records on each run, so the round named in a failure can be
  // repeated.
  std::mt19937 random(1701);
  for (const char* locale : {"C.UTF-8", "C"}) {
    const InLocale in(locale);
    ASSERT_TRUE(in.ok()) << locale;
    for (int round = 0; round < 300; ++round) {
      ConfigBytes bytes{};
      for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
      // Lengths within the capacity mostly, so that the texts are long and varied.
      for (std::size_t at : {0u, 51u, 132u}) bytes[at] = static_cast<std::uint8_t>(random() % 56);
      // The same for the shorter protocol-name: 0 to 23 against a capacity of 20.
      bytes[111] = static_cast<std::uint8_t>(random() % 24);
      const ConfigRecord record = DecodeConfig(bytes);
      const ImportText read = ReadImportText(ExportText(record));
      // The message is evaluated only when the check fails, and then errors[0] exists.
      ASSERT_TRUE(read.errors.empty()) << locale << ": " << read.errors[0].reason;
      ASSERT_EQ(read.lines.size(), kSettings.size());
      // Starts as a copy, so bytes that the exported text does not carry, such as those behind a
      // string's end, are already there; the comparison then shows that storing disturbs none of
      // them.
      ConfigRecord imported = record;
      for (const ImportLine& line : read.lines) {
        // Checked against the record it came from, because random colours and control codes are
        // mostly out of range and are taken only as the stored values.
        const ValueCheck check = CheckValue(*line.setting, line.value, kImport, record);
        ASSERT_EQ(check.error, "") << locale << " " << line.setting->name;
        StoreValue(imported, *line.setting, check.value);
      }
      ASSERT_EQ(Encode(imported), bytes) << locale << " round " << round;
    }
  }
}

// Settings the editor could have typed go from one board to another.
TEST(SettingValues, ExportOfOneRecordImportsIntoAnother) {
  const InLocale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  test::Bytes bytes = test::SampleRecord();
  // Unlike the random records above, these values must pass by themselves, since the target does
  // not hold them: every code is 32 or higher, and the text at 51 is exactly 50 long.
  test::PutString(bytes, 0, "J\x81rgen \xc9\xcd\xbb \x7f\xff\\\"");
  test::PutString(bytes, 51, std::string(50, '\xb0'));
  bytes[102] = 0;
  test::PutWord(bytes, 105, -1);
  const ConfigRecord source = FromBytes(bytes);
  const ConfigRecord target = DefaultConfigRecord();
  ConfigRecord imported = target;
  // The loop keeps the whole temporary result alive because lines is a data member; a function
  // returning a reference to it would not be certain to.
  for (const ImportLine& line : ReadImportText(ExportText(source)).lines) {
    const ValueCheck check = CheckValue(*line.setting, line.value, kImport, target);
    ASSERT_EQ(check.error, "") << line.setting->name;
    StoreValue(imported, *line.setting, check.value);
  }
  // Compared as text and not as bytes, since the target keeps its own bytes behind each string. A
  // setting left out of the export would show here wherever the two records differ.
  for (const Setting& setting : kSettings)
    EXPECT_EQ(FormatValue(imported, setting, TextForm::kQuoted),
              FormatValue(source, setting, TextForm::kQuoted))
        << setting.name;
}

}  // namespace
}  // namespace brind
