// The lines that export writes and import reads.
#include "brindcfg/settings_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "tests/support/record_bytes.h"

namespace brind {
namespace {

// Checks both directions of the settings text: a raw record is patched, decoded and compared with
// the exported lines, and text is run through the importer and compared with the settings and
// errors it yields. Import cases go through Read, which flattens the result into Expected rows
// with accepted lines ahead of errors; the size test drives ImportReader directly with Add and
// then Finish. The fixture puts LC_CTYPE on a UTF-8 locale around each test and restores it
// afterwards, as the setting is process-wide.
class SettingsTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string because setlocale may overwrite the storage it returns on the next
    // call, which follows at once.
    previous_ = std::setlocale(LC_CTYPE, nullptr);
    // A failure here skips the test body, but TearDown still runs, so the old locale must already
    // be saved.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  }
  void TearDown() override { std::setlocale(LC_CTYPE, previous_.c_str()); }

 private:
  std::string previous_;
};

TEST_F(SettingsTextTest, ExportWritesEverySettingInRecordOrder) {
  test::Bytes bytes = test::SampleRecord();
  // Byte 0x82 must come out as a UTF-8 e-acute, the quote and the backslash each gain a backslash,
  // and the control byte becomes the four characters \x01.
  test::PutString(bytes, 51, "Caf\x82 \"\\\x01");
  bytes[102] = 0;
  test::PutWord(bytes, 109, -1);
  // The span has a fixed extent, so the image must be exactly kConfigRecordSize bytes long.
  const ConfigRecord record =
      DecodeConfig(std::span<const std::uint8_t, kConfigRecordSize>(bytes.data(), bytes.size()));
  EXPECT_EQ(ExportText(record),
            "# BRIND.CFG settings; brindcfg import reads them back\n"
            "sysop-name = \"Mira Ostholm\"\n"
            "bbs-name = \"Caf\u00e9 \\\"\\\\\\x01\"\n"
            "format-phone = no\n"
            "highlight-color = 14\n"
            "text-color = 3\n"
            "prompt-color = 12\n"
            "bar-color = -1\n"
            "protocol-name = \"Zmodem\"\n"
            "protocol-command = \"gsz port %P speed %B sz %F\"\n");
}

struct Expected {
  int line;
  std::string name;  // a line read: the setting; an error: empty
  std::string text;  // its value as written, or the error's reason
};

// The name comes from the settings table, not from the input, so "Protocol-Name" is reported as
// "protocol-name". Errors follow all accepted lines, so expected rows are not in line order.
std::vector<Expected> Read(std::string_view text) {
  const ImportText read = ReadImportText(text);
  std::vector<Expected> got;
  for (const ImportLine& line : read.lines)
    got.push_back({line.line, std::string(line.setting->name), line.value});
  for (const ImportError& error : read.errors) got.push_back({error.line, "", error.reason});
  return got;
}

// Lets EXPECT_EQ compare whole vectors; it is found by argument-dependent lookup, so it has to
// stay in the namespace of Expected.
bool operator==(const Expected& a, const Expected& b) {
  return a.line == b.line && a.name == b.name && a.text == b.text;
}

// GoogleTest picks this up by name to print a row when a comparison fails.
void PrintTo(const Expected& e, std::ostream* os) {
  *os << e.line << " [" << e.name << "] " << e.text;
}

// A # opens a comment only after a blank and outside quotes: "4#no blank before it" gives the
// value 4#no, and the remaining words are the error. Quotes and escapes stay in the value as
// written, and the last line needs no newline.
TEST_F(SettingsTextTest, ImportLinesCommentsAndBlanks) {
  EXPECT_EQ(Read("# a board\n"
                 "\n"
                 "   \t\n"
                 "  sysop-name=\"Mira # not a comment\"   # a comment\r\n"
                 "bar-color\t =\t4#no blank before it\n"
                 "bbs-name = \"say \\\"hi\\\" \\\\\"\n"
                 "protocol-command = \"\u00e9\u4e5c\\\\\"\n"
                 "text-color = -1\n"
                 "Protocol-Name = plain  words\t# unquoted: all words are the value\n"
                 "prompt-color = \"3\""),
            (std::vector<Expected>{
                {4, "sysop-name", "\"Mira # not a comment\""},
                {6, "bbs-name", "\"say \\\"hi\\\" \\\\\""},
                {7, "protocol-command", "\"\u00e9\u4e5c\\\\\""},
                {8, "text-color", "-1"},
                {9, "protocol-name", "plain  words"},
                {10, "prompt-color", "\"3\""},
                {5, "", "bar-color: \"blank before it\" after the value; a comment starts with #"},
            }));
}

TEST_F(SettingsTextTest, ImportLinesThatCannotBeRead) {
  EXPECT_EQ(Read("sysop = \"x\"\n"
                 "bbs-name \"x\"\n"
                 "bar-color =\n"
                 "bar-color = 3 4\n"
                 "format-phone = yes\n"
                 "format-phone = no\n"
                 "\x1b]0;title\x07 = 1\n"
                 "sysop-name = \"open\n"),
            (std::vector<Expected>{
                {5, "format-phone", "yes"},
                {8, "sysop-name", "\"open"},  // the value check reports the missing quote
                {1, "", "no setting is called \"sysop\""},
                {2, "", "bbs-name: no \"=\" after the name"},
                {3, "", "bar-color: no value after \"=\""},
                {4, "", "bar-color: \"4\" after the value; a comment starts with #"},
                {6, "", "format-phone is given twice, also on line 5"},
                {7, "", "no setting is called \"\\x1b]0;title\\x07\""},
            }));
}

// Input of any size arrives in pieces and is kept small: a line far longer than any
// setting needs is refused unkept, wherever the pieces end; a name or value quoted in a
// message is cut with its length; after ten errors the rest are counted.
TEST_F(SettingsTextTest, ImportOfAnySizeIsReadInPiecesAndStaysSmall) {
  // 14 bytes up to and including the opening quote, 1048576 letters and the closing quote make the
  // 1048591 bytes reported below.
  const std::string huge = "sysop-name = \"" + std::string(1 << 20, 'a') + "\"";
  const std::string text =
      "bar-color = 3\n" + huge + "\n" + std::string(5000, 'x') + " = 1\nbbs-name = \"fine\"";
  // Every piece size must give the same result; the final line has no newline, so it is completed
  // by Finish.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, text.size()}) {
    SCOPED_TRACE(piece);
    ImportReader reader;
    for (std::size_t at = 0; at < text.size(); at += piece)
      reader.Add(std::string_view(text).substr(at, piece));
    const ImportText read = reader.Finish();
    // Fatal, because the indexing below needs both entries.
    ASSERT_EQ(read.lines.size(), 2u);
    EXPECT_EQ(read.lines[0].line, 1);
    EXPECT_EQ(read.lines[1].line, 4);
    EXPECT_EQ(read.lines[1].value, "\"fine\"");
    ASSERT_EQ(read.errors.size(), 2u);
    EXPECT_EQ(read.errors[0].line, 2);
    EXPECT_EQ(read.errors[0].reason,
              "the line is 1048591 bytes long; no setting needs a line of more than 4096");
    EXPECT_EQ(read.errors[1].line, 3);
    EXPECT_EQ(read.errors[1].reason,
              "the line is 5004 bytes long; no setting needs a line of "
              "more than 4096");
  }

  // Past the tenth error a line is only counted, not described: every kind of faulty
  // line is still told from a line that sets a value.
  const std::string kinds =
      "nosuch = 1\nbbs-name \"x\"\nbar-color =\nbar-color = 3 4\nsysop-name = \"a\" b\n"
      "protocol-name = \"x\"\nprotocol-name = \"y\"\n" +
      std::string(kLongestImportLine + 1, 'x') + "\ntext-color = 3 # fine\n  \n# c\n";
  // Ten faulty lines fill the error list, so every fault in kinds falls past it.
  std::string tenFirst;
  for (int i = 0; i < 10; ++i) tenFirst += "junk\n";
  // Holds seven errors and two accepted lines. Faults added to kinds must keep the total within
  // ten, or this list would be cut short too and the counts below would no longer match.
  const ImportText described = ReadImportText(kinds);
  const ImportText counted = ReadImportText(tenFirst + kinds);
  EXPECT_EQ(counted.errors.size(), kListedImportErrors);
  EXPECT_EQ(counted.unlistedErrors, described.errors.size());
  ASSERT_EQ(counted.lines.size(), described.lines.size());
  for (std::size_t i = 0; i < counted.lines.size(); ++i) {
    EXPECT_EQ(counted.lines[i].setting, described.lines[i].setting);
    EXPECT_EQ(counted.lines[i].value, described.lines[i].value);
    // The ten junk lines in front shift each line number by ten.
    EXPECT_EQ(counted.lines[i].line, described.lines[i].line + 10);
  }

  // A name within the line's limit is quoted cut; errors past the tenth are counted.
  std::string many;
  for (int i = 0; i < 25; ++i) many += std::string(100, 'n') + " = 1\n";
  const ImportText read = ReadImportText(many);
  ASSERT_EQ(read.errors.size(), kListedImportErrors);
  // 25 faulty lines less the ten listed.
  EXPECT_EQ(read.unlistedErrors, 15u);
  // The first 40 of the 100 bytes are quoted, followed by the full length.
  EXPECT_EQ(read.errors[0].reason,
            "no setting is called \"" + std::string(40, 'n') + "... (100 bytes)\"");
}

}  // namespace
}  // namespace brind
