// The fuzz targets' scratch directory, program end and checks.
#include "fuzz_support.h"

#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ctrl_break.h"
#include "lock.h"
#include "record_file.h"

namespace brind::fuzz {
namespace {

std::string scratch;

void RemoveScratch() {
  if (scratch.empty()) return;
  std::error_code ignored;
  std::filesystem::current_path("/", ignored);
  std::filesystem::remove_all(scratch, ignored);
}

[[noreturn]] void Throw(int code) {
  throw ProgramEnded{code};
}

}  // namespace

void EnterScratchDirectory() {
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/brind-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
    std::perror("brind fuzz: scratch directory");
    std::abort();
  }
  scratch = pattern;
  std::atexit(RemoveScratch);
  __sanitizer_set_death_callback(RemoveScratch);  // a sanitizer report ends the process too
}

std::optional<Bytes> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  Check(static_cast<bool>(out), "the input file could not be written");
}

void RemoveFile(const std::string& name) {
  unlink(name.c_str());
}

std::vector<std::string> DirectoryEntries() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "brind fuzz: property broken: %s\n", what);
  RemoveScratch();
  std::abort();
}

void InstallThrowingEnd() {
  SetEndHandler(Throw);
}

void ResetProgramState() {
  ReleaseLocks();  // the run before this one in the same process
  ClearBreak();
  LastIoError();
}

}  // namespace brind::fuzz
