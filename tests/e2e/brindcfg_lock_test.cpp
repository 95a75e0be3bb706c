// brindcfg and the lock as scripts meet it: a holder that lets go is waited for, one that
// does not ends the change with 75 after the wait, and many changes at once all land.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/brindcfg_e2e.h"
#include "tests/e2e/editor_e2e.h"
#include "tests/e2e/pty_session.h"

namespace brind::e2e {
namespace {

// Another process that holds the lock on BRIND.CFG (as cfgedit does) for `holdFor`, or
// until it is killed; it has the lock when the constructor returns.
class LockHolder {
 public:
  LockHolder(const TempDir& dir, std::chrono::milliseconds holdFor) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(dir.File("BRIND.CFG").c_str(), O_RDONLY);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
      [[maybe_unused]] const ssize_t n = write(ready[1], "1", 1);
      if (holdFor.count() > 0) {
        usleep(static_cast<useconds_t>(holdFor.count() * 1000));
        _exit(0);
      }
      pause();
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    held_ = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~LockHolder() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool Held() const { return held_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

TEST(BrindcfgLock, AHolderThatLetsGoIsWaitedFor) {
  TempDir dir;
  dir.Write("BRIND.CFG", kDefaultRecord);
  for (const std::vector<std::string>& wait : {std::vector<std::string>{},  // the default
                                               std::vector<std::string>{"--wait=3"}}) {
    SCOPED_TRACE(wait.empty() ? "default wait" : wait[0]);
    const LockHolder holder(dir, 1s);
    ASSERT_TRUE(holder.Held());
    std::vector<std::string> args = wait;
    args.insert(args.end(), {"set", "bar-color=3"});
    const CfgRun run = RunCfg(dir, args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(RunCfg(dir, {"get", "bar-color"}).out, "3\n");
  }
}

TEST(BrindcfgLock, AHolderThatNeverLetsGoEndsTheChangeWith75AfterTheWait) {
  TempDir dir;
  dir.Write("BRIND.CFG", kDefaultRecord);
  const LockHolder holder(dir, 0ms);
  ASSERT_TRUE(holder.Held());
  const std::string busy = "brindcfg: BRIND.CFG: in use by e2e_tests (process " +
                           std::to_string(holder.Pid()) + "); try again later\n";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--wait=0", "set", "bar-color=3"},
                                             {"--wait=0.4", "set", "bar-color=3"},
                                             {"--wait", "0.2", "import", "-"}}) {
    SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
    const CfgRun run = RunCfg(dir, args, {.input = "bar-color = 3\n"});
    EXPECT_EQ(run.exitCode, 75);
    EXPECT_EQ(run.err, busy);
  }
  EXPECT_EQ(dir.Read("BRIND.CFG"), kDefaultRecord);
  // Reading takes no lock.
  EXPECT_EQ(RunCfg(dir, {"--wait=0", "get", "bar-color"}).exitCode, 0);
}

// Nine scripts at once, each setting another setting, with a BRIND.CFG there and without:
// none fails and none is lost.
TEST(BrindcfgLock, ConcurrentSetsOfDifferentSettingsAllLand) {
  const std::vector<std::string> sets = {
      "sysop-name=Mira",    "bbs-name=Harbour",     "format-phone=no",
      "highlight-color=14", "text-color=3",         "prompt-color=12",
      "bar-color=4",        "protocol-name=Zmodem", "protocol-command=gsz %F"};
  for (const bool exists : {true, false}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(exists ? "a file there" : "no file") + ", round " +
                   std::to_string(round));
      TempDir dir;
      if (exists) dir.Write("BRIND.CFG", kDefaultRecord);
      std::vector<CfgRun> runs(sets.size());
      std::vector<std::thread> scripts;
      for (std::size_t i = 0; i < sets.size(); ++i)
        scripts.emplace_back([&, i] { runs[i] = RunCfg(dir, {"set", sets[i]}); });
      for (std::thread& script : scripts) script.join();
      for (std::size_t i = 0; i < sets.size(); ++i)
        EXPECT_EQ(runs[i].exitCode, 0) << sets[i] << ": " << runs[i].err;
      const CfgRun shown = RunCfg(dir, {"export"});
      for (const char* line :
           {"sysop-name = \"Mira\"", "bbs-name = \"Harbour\"", "format-phone = no",
            "highlight-color = 14", "text-color = 3", "prompt-color = 12", "bar-color = 4",
            "protocol-name = \"Zmodem\"", "protocol-command = \"gsz %F\""})
        EXPECT_NE(shown.out.find(line), std::string::npos) << line << " lost:\n" << shown.out;
      EXPECT_EQ(dir.Entries(), std::vector<std::string>{"BRIND.CFG"});
    }
  }
}

// cfgedit lets go of BRIND.CFG once the record is saved and closed, before the pause of
// its exit screen: a script started right after Enter finds the file free.
TEST(BrindcfgLock, TheEditorLetsGoBeforeItsPause) {
  TempDir dir;
  dir.Write("BRIND.CFG", kDefaultRecord);
  SessionOptions options = EditorIn(dir);
  options.realExitPause = true;
  PtySession s(options);
  ASSERT_TRUE(WaitForSelect(s)) << s.ScreenText();
  s.Send("\r");
  // The closing line of the exit screen is drawn after the save, before the pause.
  ASSERT_TRUE(s.WaitFor([&] { return s.RowText(3).starts_with("\u2500\u2500\u2500"); }));
  const CfgRun run = RunCfg(dir, {"--wait=0", "set", "bar-color=5"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(s.WaitExit(kStartTimeout), 0);
  EXPECT_EQ(RunCfg(dir, {"get", "bar-color"}).out, "5\n");
}

}  // namespace
}  // namespace brind::e2e
