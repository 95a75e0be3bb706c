// The command line: --help and --version answer and touch nothing, anything else is a
// usage error that touches nothing, and neither needs a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/pty_session.h"
#include "tests/support/record_bytes.h"
#include "version/version.h"

namespace brind::e2e {
namespace {

TEST(Arguments, HelpVersionAndUsageErrorsTouchNothing) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string outStart;  // the start of standard output
    std::string err;       // standard error, where %s stands for the program's name, %u its usage
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: %s %u\n", ""},
      {{"-h"}, 0, "Usage: %s %u\n", ""},
      {{"--version"}, 0, "%s (Brindovar) " + std::string(kVersion) + "\n", ""},
      {{"-V"}, 0, "%s (Brindovar) " + std::string(kVersion) + "\n", ""},
      {{"--bogus"}, 2, "", "%s: unknown argument '--bogus'\nUsage: %s %u\n"},
      {{"BRIND.CFG"}, 2, "", "%s: unknown argument 'BRIND.CFG'\nUsage: %s %u\n"},
      {{"-C"}, 2, "", "%s: -C: a directory must follow\nUsage: %s %u\n"},
      {{"-C", "/nonexistent/board"},
       1,
       "",
       "%s: /nonexistent/board: cannot change to it: No such file or directory\n"},
      {{"--help", "extra"}, 2, "", "%s: unknown argument 'extra'\nUsage: %s %u\n"},
      // An argument is shown without the bytes that could act on a terminal.
      {{"\x1b]2;x\x07\x9b"},
       2,
       "",
       "%s: unknown argument '?]2;x?"
       "?'\nUsage: %s %u\n"},
  };
  struct Program {
    std::string path;
    std::string name;
    std::string usage;
  };
  const Program programs[] = {
      {CfgEditPath(), "cfgedit",
       "[-C DIR] [--door32 FILE [--min-level N] [--idle MINUTES]] | --help | --version"},
      {CfgConvertPath(), "cfgconvert", "[-C DIR] | --help | --version"},
  };
  for (const Program& p : programs) {
    const std::string& program = p.path;
    const std::string& name = p.name;
    const std::string& usage = p.usage;
    const auto named = [&](std::string text, const std::string&) {
      for (std::size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, name);
      for (std::size_t at; (at = text.find("%u")) != std::string::npos;) text.replace(at, 2, usage);
      return text;
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(name + " " + c.args.front());
      TempDir dir;
      const test::Bytes legacy = test::LegacySample();
      dir.Write("BRIND.CFG", legacy);
      const PlainRun run = RunWithoutTerminal(program, dir.path(), {}, c.args);
      EXPECT_EQ(run.exitCode, c.exitCode);
      EXPECT_TRUE(run.out.starts_with(named(c.outStart, name))) << run.out;
      if (c.outStart.empty()) {
        EXPECT_EQ(run.out, "");
      }
      EXPECT_EQ(run.err, named(c.err, name));
      EXPECT_EQ(dir.Entries(), std::vector<std::string>{"BRIND.CFG"});
      EXPECT_EQ(dir.Read("BRIND.CFG"), legacy) << "the file was touched";
    }
  }
}

// -C names the directory a program works in: cfgconvert converts the file there.
TEST(Arguments, TheBoardsDirectory) {
  TempDir here;
  TempDir board;
  board.Write("BRIND.CFG", test::LegacySample());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-C", board.path()}, {"-C" + board.path()}}) {
    board.Write("BRIND.CFG", test::LegacySample());
    const PlainRun run = RunWithoutTerminal(CfgConvertPath(), here.path(), {}, args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(board.Read("BRIND.CFG"), test::ConvertedSample());
    EXPECT_TRUE(here.Entries().empty());
  }
}

// Without arguments nothing changes: cfgedit still says it needs a terminal.
TEST(Arguments, NoneMeansTheUsualRun) {
  TempDir dir;
  const PlainRun run = RunWithoutTerminal(CfgEditPath(), dir.path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.starts_with("cfgedit: needs a terminal")) << run.err;
  EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
}  // namespace brind::e2e
