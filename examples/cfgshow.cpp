// cfgshow: prints the settings held in a BRIND.CFG, read through the record layout
// of the Brindovar library (find_package(Brindovar), target Brindovar::config).
//
//   cfgshow [file]     the file defaults to BRIND.CFG in the current directory
#include <brindovar/record.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// The characters are code page 437 bytes: printable ASCII is shown as it is,
// everything else as \xNN, so that the output is plain text on any terminal.
std::string Quoted(std::string_view chars) {
  std::string out = "\"";
  for (const char c : chars) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out + "\"";
}

// A colour number with its name when it is one of the sixteen text colours.
std::string Colour(std::int16_t value) {
  static constexpr const char* kNames[16] = {
      "black",     "blue",          "green",     "cyan",       "red",         "magenta",
      "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
      "light red", "light magenta", "yellow",    "white"};
  std::string out = std::to_string(value);
  if (value >= 0 && value < 16) out += std::string(" (") + kNames[value] + ")";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : brind::kConfigFileName;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cfgshow: cannot open %s\n", path.c_str());
    return 1;
  }
  brind::ConfigBytes bytes{};
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got != bytes.size()) {
    std::fprintf(stderr, "cfgshow: %s holds %zu bytes, fewer than one record of %zu", path.c_str(),
                 got, bytes.size());
    if (got == brind::kLegacyRecordSize)
      std::fputs(" (a v1.01x file: run cfgconvert first)", stderr);
    std::fputs("\n", stderr);
    return 1;
  }

  const brind::ConfigRecord record = brind::DecodeConfig(bytes);
  const auto line = [](const char* label, const std::string& value) {
    std::printf("%-21s%s\n", label, value.c_str());
  };
  line("SysOp name:", Quoted(record.SysOpName.Chars()));
  line("BBS name:", Quoted(record.BbsName.Chars()));
  line("Format phone number:", record.FormatPhoneNumber != 0 ? "yes" : "no");
  line("Highlight colour:", Colour(record.ColorHighlight));
  line("Text colour:", Colour(record.ColorText));
  line("Prompt colour:", Colour(record.ColorPrompt));
  line("Bar colour:", Colour(record.ColorBar));
  line("Protocol:", Quoted(record.ProtocolName.Chars()));
  line("Command line:", Quoted(record.ProtocolCommand.Chars()));
  return 0;
}
