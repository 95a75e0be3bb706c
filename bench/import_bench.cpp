// brindcfg's import of 100 MB of lines that cannot be read, beside `grep -c` counting the
// lines of the same file: the import lists the first ten faults and only counts the rest,
// so it should take a few times grep's time, not more.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kJunkBytes = 100u << 20;

// Lines of every kind that cannot be read or are refused, and a setting given again and
// again, in turn, up to 100 MB.
class JunkFile {
 public:
  JunkFile() {
    char pattern[] = "/tmp/brindcfg-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    directory_ = pattern;
    path_ = directory_ + "/junk.cfg";
    static const char* const kLines[] = {
        "nosuch-setting = 1",
        "sysop-name = unquoted words here",
        "bar-color = 99 # too high",
        "format-phone = \"yes\"",
        "a line without an equals sign",
        "highlight-color=",
        "bbs-name \"no equals\"",
        "text-color = 3 4",
        "protocol-command = \"given again and again\"",
    };
    std::string text;
    text.reserve(kJunkBytes + 64);
    for (std::size_t i = 0; text.size() < kJunkBytes; ++i) {
      text += kLines[i % std::size(kLines)];
      text += ' ';
      text += std::to_string(i);
      text += '\n';
    }
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~JunkFile() {
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
  }
  JunkFile(const JunkFile&) = delete;
  JunkFile& operator=(const JunkFile&) = delete;
  const std::string& path() const { return path_; }
  const std::string& directory() const { return directory_; }

 private:
  std::string directory_;
  std::string path_;
};

const JunkFile& Junk() {
  static const JunkFile junk;
  return junk;
}

// Runs a program to its end in `directory`, its output to a file there and its errors to
// /dev/null; its exit status.
int Run(const std::vector<std::string>& args, const std::string& directory) {
  std::vector<char*> argv;
  std::vector<std::string> words = args;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Not /dev/null: grep stops at the first match when its output goes nowhere.
  const std::string output = directory + "/output.txt";
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  pid_t pid = 0;
  // A UTF-8 locale, as on most hosts: the import decodes the characters of the lines it lists.
  char lang[] = "LANG=C.UTF-8";
  char path[] = "PATH=/usr/bin:/bin";
  char* env[] = {lang, path, nullptr};
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Measure(benchmark::State& state, const std::vector<std::string>& args, int expected) {
  if (Junk().path().empty()) {
    state.SkipWithError("no temporary directory");
    return;
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = Run(args, Junk().directory());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (status != expected) {
      state.SkipWithError("unexpected exit status");
      return;
    }
    state.SetIterationTime(took.count());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kJunkBytes));
}

void BM_ImportOfJunk(benchmark::State& state) {
  Measure(state, {BRINDCFG_PATH, "import", Junk().path()}, 1);
}
BENCHMARK(BM_ImportOfJunk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GrepCount(benchmark::State& state) {
  Measure(state, {"/usr/bin/grep", "-c", "=", Junk().path()}, 0);
}
BENCHMARK(BM_GrepCount)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
