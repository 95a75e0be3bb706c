// brindcfg's bash completion, run in a real bash, and its manual page, against the
// names the program itself uses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/brindcfg_e2e.h"
#include "tests/e2e/pty_session.h"

namespace brind::e2e {
namespace {

// The setting names, as show prints them: the first word of each line.
std::vector<std::string> ShownNames() {
  // A run needs a record to read, so one with default values goes into a scratch directory first.
  // The exit code is not looked at here: a failed show gives an empty list, which the count in
  // CommandsOptionsNamesAndValues catches.
  TempDir dir;
  dir.Write("BRIND.CFG", test::DefaultRecord());
  std::istringstream lines(RunCfg(dir, {"show"}).out);
  std::vector<std::string> names;
  std::string line;
  while (std::getline(lines, line)) names.push_back(line.substr(0, line.find(' ')));
  return names;
}

// Makes one shell word of any text: inside single quotes only the quote itself needs care, so it
// closes the string, adds an escaped quote and reopens it. it's becomes 'it'\''s', and an empty
// word becomes '' and still counts as a word.
std::string Quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What the completion offers for the words of a command line, the last one being
// completed, as bash splits them (COMP_WORDBREAKS holds "=" unless `breakAtEquals` is off).
std::vector<std::string> Complete(const TempDir& dir, const std::vector<std::string>& words,
                                  bool breakAtEquals = true) {
  std::string line;
  std::string array;
  for (const std::string& word : words) {
    // Rebuilds the typed line from the split words, with no space on either side of a lone "=":
    // --wait, =, 3, s after brindcfg gives "brindcfg --wait=3 s". An empty last word leaves the
    // trailing space that a user would have typed.
    if (!line.empty() && word != "=" && !line.ends_with("=")) line += ' ';
    line += word;
    array += Quoted(word) + " ";
  }
  // Sets by hand what bash sets before it calls a completion function: the words, the index of the
  // last one, the line, and the cursor at its end. The arguments are the command, the current word
  // and the one before it, so `words` needs at least two entries. The cd makes relative file names
  // resolve in `dir`. The ";" before printf prints the offers even when the function returns
  // non-zero.
  const std::string script =
      "cd " + Quoted(dir.path()) + " && source " +
      Quoted(SourcePath("brindcfg/brindcfg.bash-completion")) + " && " +
      (breakAtEquals ? "" : "COMP_WORDBREAKS=${COMP_WORDBREAKS//=} && ") + "COMP_WORDS=(" + array +
      ") && COMP_CWORD=" + std::to_string(words.size() - 1) + " && COMP_LINE=" + Quoted(line) +
      " && COMP_POINT=${#COMP_LINE} && _brindcfg brindcfg " + Quoted(words.back()) + " " +
      Quoted(words[words.size() - 2]) + "; printf '%s\\n' \"${COMPREPLY[@]}\"";
  // The script is quoted a second time because popen hands the command to sh first. No startup
  // files are read, so the user's own completions cannot change the result.
  const std::string command = "bash --norc --noprofile -c " + Quoted(script) + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::vector<std::string> offered;
  if (pipe == nullptr) return offered;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string word(buffer);
    if (word.ends_with('\n')) word.pop_back();
    // With an empty COMPREPLY, printf still prints one blank line; dropping it turns "no offers"
    // into an empty vector.
    if (!word.empty()) offered.push_back(word);
  }
  pclose(pipe);
  return offered;
}

TEST(BrindcfgCompletion, CommandsOptionsNamesAndValues) {
  TempDir dir;
  // One file and one directory, so that the cases can tell -C, which offers only boards, from
  // import, which is asked for n and offers node1.cfg.
  dir.Write("node1.cfg", {});
  ASSERT_EQ(mkdir(dir.File("boards").c_str(), 0755), 0);
  using Words = std::vector<std::string>;
  const std::vector<std::string> names = ShownNames();
  // Without this, an empty list would match an equally empty completion of get and set below.
  ASSERT_EQ(names.size(), 9u);
  std::vector<std::string> assignments;
  for (const std::string& name : names) assignments.push_back(name + "=");

  EXPECT_EQ(Complete(dir, {"brindcfg", ""}), (Words{"show", "get", "set", "export", "import", "-C",
                                                    "--wait=", "--help", "--version"}));
  EXPECT_EQ(Complete(dir, {"brindcfg", "s"}), (Words{"show", "set"}));
  // The value of --wait must not be taken for the command: s is still completed as one, whether
  // the value follows "=" or stands as a word of its own.
  EXPECT_EQ(Complete(dir, {"brindcfg", "--wait", "=", "3", "s"}), (Words{"show", "set"}));
  EXPECT_EQ(Complete(dir, {"brindcfg", "--wait", "0.5", "-C", "boards", "s"}),
            (Words{"show", "set"}));
  EXPECT_EQ(Complete(dir, {"brindcfg", "-C", ""}), (Words{"boards"}));
  EXPECT_EQ(Complete(dir, {"brindcfg", "-C", "boards", "ex"}), (Words{"export"}));
  EXPECT_EQ(Complete(dir, {"brindcfg", "show", "-"}), (Words{"--json"}));
  EXPECT_EQ(Complete(dir, {"brindcfg", "get", ""}), names);
  EXPECT_EQ(Complete(dir, {"brindcfg", "-C", "boards", "get", "pro"}),
            (Words{"prompt-color", "protocol-name", "protocol-command"}));
  EXPECT_EQ(Complete(dir, {"brindcfg", "get", "bar-color", ""}), (Words{}));
  EXPECT_EQ(Complete(dir, {"brindcfg", "set", ""}), assignments);
  // bar-color is already assigned, so of the names in b only bbs-name is left.
  EXPECT_EQ(Complete(dir, {"brindcfg", "set", "bar-color=1", "b"}), (Words{"bbs-name="}));
  // With the cursor right after "=", bash makes "=" itself the current word; the values are
  // offered bare, since the name before it stays on the line.
  EXPECT_EQ(Complete(dir, {"brindcfg", "set", "format-phone", "="}), (Words{"yes", "no"}));
  EXPECT_EQ(Complete(dir, {"brindcfg", "set", "format-phone", "=", "n"}), (Words{"no"}));
  // Here "=" does not split words, so the offer replaces the whole word and has to repeat the
  // name.
  EXPECT_EQ(Complete(dir, {"brindcfg", "set", "format-phone=y"}, false),
            (Words{"format-phone=yes"}));
  EXPECT_EQ(Complete(dir, {"brindcfg", "set", "bar-color", "=", ""}), (Words{}));
  EXPECT_EQ(Complete(dir, {"brindcfg", "import", "n"}), (Words{"node1.cfg"}));
}

// Options after the command, nothing offered twice, and the file of import in the
// directory of -C.
TEST(BrindcfgCompletion, OptionsAnywhereNothingTwiceFilesInTheDirectoryOfC) {
  TempDir dir;
  dir.Write("here.cfg", {});
  ASSERT_EQ(mkdir(dir.File("boards").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.File("boards/old").c_str(), 0755), 0);
  dir.Write("boards/node7.cfg", {});
  using Words = std::vector<std::string>;
  // Offers are compared in order as well as content. -n counts as --dry-run, --wait counts as
  // given in each of its spellings, and after "--" a "-" no longer starts an option.
  const struct {
    Words words;
    Words offered;
  } cases[] = {
      {{"brindcfg", "-"}, {"-C", "--wait=", "--dry-run", "--json", "--help", "--version"}},
      {{"brindcfg", "-C", "boards", "--wait=1", "-"},
       {"--dry-run", "--json", "--help", "--version"}},
      {{"brindcfg", "show", "--json", ""}, {}},
      {{"brindcfg", "show", "--json", "-"}, {}},
      {{"brindcfg", "--json", "show", "-"}, {}},
      {{"brindcfg", "set", "-"}, {"--dry-run", "--wait="}},
      {{"brindcfg", "-n", "set", "bar-color=1", "-"}, {"--wait="}},
      {{"brindcfg", "set", "--dry-run", "--wait", "=", "2", "-"}, {}},
      {{"brindcfg", "import", "--d"}, {"--dry-run"}},
      {{"brindcfg", "set", "bar-color", "=", "1", "-n", "b"}, {"bbs-name="}},
      {{"brindcfg", "set", "--wait", "1", "format-phone=no", "f"}, {}},
      {{"brindcfg", "get", "--wait=1", "bar"}, {"bar-color"}},
      {{"brindcfg", "get", "bar-color", ""}, {}},
      {{"brindcfg", "export", "-"}, {}},
      {{"brindcfg", "import", "h"}, {"here.cfg"}},
      {{"brindcfg", "-C", "boards", "import", ""}, {"node7.cfg", "old/"}},
      {{"brindcfg", "-Cboards", "import", "n"}, {"node7.cfg"}},
      {{"brindcfg", "import", "-C", "boards", "o"}, {"old/"}},
      {{"brindcfg", "-C", "boards", "import", "node7.cfg", ""}, {}},
      {{"brindcfg", "import", "--", "-"}, {}},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& word : c.words) line += word + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(Complete(dir, c.words), c.offered);
  }
}

// A file that cannot be opened reads as empty text, so the searches in it fail.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The manual page names every command and setting (packaging.man_pages formats it).
TEST(BrindcfgManual, NamesEverything) {
  const std::string page = SourcePath("man/brindcfg.1");
  const std::string text = ReadText(page);
  // The newline is part of the match, so a setting has to stand alone on its .B line; a command
  // below may have more text after it.
  for (const std::string& name : ShownNames())
    EXPECT_NE(text.find(".B " + name + "\n"), std::string::npos) << name;
  for (const char* command : {"show", "get", "set", "export", "import"})
    EXPECT_NE(text.find(std::string(".B ") + command), std::string::npos) << command;
}

// The README's provisioning script runs as written, on boards below a scratch directory.
TEST(BrindcfgReadme, TheProvisioningScriptWorks) {
  const std::string readme = ReadText(SourcePath("README.md"));
  // The shebang in the marker picks the script out from other sh blocks. The 6 skipped below is
  // the length of the opening fence with its newline, which leaves the text starting at
  // "#!/bin/sh".
  const std::size_t start = readme.find("```sh\n#!/bin/sh\n");
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = readme.find("```\n", start + 6);
  std::string script = readme.substr(start + 6, end - start - 6);
  TempDir root;
  // Each search starts again from the beginning, so the loop ends only because the scratch path
  // does not itself contain /srv/bbs.
  for (std::size_t at; (at = script.find("/srv/bbs")) != std::string::npos;)
    script.replace(at, 8, root.path());
  for (const char* node : {"node1", "node2", "node3"})
    ASSERT_EQ(mkdir(root.File(node).c_str(), 0755), 0);
  root.Write("provision.sh", Bytes(script.begin(), script.end()));
  // The directory of the program under test comes first in PATH, so a bare brindcfg in the script
  // runs that one and not an installed one.
  const std::string bin = BrindcfgPath().substr(0, BrindcfgPath().rfind('/'));
  std::FILE* pipe = popen(
      ("PATH=" + bin + ":/usr/bin:/bin sh " + root.File("provision.sh") + " 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // The output is read to its end before pclose, which waits for sh; 0 means it exited with 0.
  // Standard error is merged in, so a stray warning breaks the exact comparison below.
  EXPECT_EQ(pclose(pipe), 0) << output;
  EXPECT_EQ(output, root.path() + "/node1: Harbour Light BBS, node1\n" + root.path() +
                        "/node2: Harbour Light BBS, node2\n" + root.path() +
                        "/node3: Harbour Light BBS, node3\n");
  // Reads one node back through the program, to show that the setting reached the record and not
  // just the script's output.
  const CfgRun shown = RunCfg(root.File("node2"), {"get", "protocol-command"});
  EXPECT_EQ(shown.out, "gsz port %P speed %B sz %F\n");
}

}  // namespace
}  // namespace brind::e2e
