// The locale's character set: installed locales by their character set, others by their name.
#include "termrules/locale_charset.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace brind {
namespace {

// The three locale variables set for one test, and put back afterwards.
class LocaleVariables {
 public:
  LocaleVariables(const char* all, const char* ctype, const char* lang) {
    // The last argument is the variable's slot in saved_, and it must match the position of the
    // same name in the destructor's names array.
    Set("LC_ALL", all, 0);
    Set("LC_CTYPE", ctype, 1);
    Set("LANG", lang, 2);
  }
  ~LocaleVariables() {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (int i = 0; i < 3; ++i) {
      // An empty slot means the variable was not set before, so it is removed again; one that was
      // set but empty holds "" and gets that back.
      if (saved_[i]) {
        setenv(names[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(names[i]);
      }
    }
  }
  // A second copy would write the saved values back a second time, at the end of its own life.
  LocaleVariables(const LocaleVariables&) = delete;
  LocaleVariables& operator=(const LocaleVariables&) = delete;

 private:
  void Set(const char* name, const char* value, int i) {
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may not outlast a change to the environment.
    if (const char* old = std::getenv(name); old != nullptr) saved_[i] = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  std::optional<std::string> saved_[3];
};

TEST(LocaleCharsetTest, NamesUtf8) {
  EXPECT_TRUE(NamesUtf8("UTF-8"));
  EXPECT_TRUE(NamesUtf8("en_US.utf8"));
  // The character set is still found when a modifier such as @euro follows it.
  EXPECT_TRUE(NamesUtf8("de_DE.UTF-8@euro"));
  EXPECT_TRUE(NamesUtf8("C.UTF8"));
  EXPECT_FALSE(NamesUtf8("ISO-8859-1"));
  EXPECT_FALSE(NamesUtf8("C"));
  // Starting with "UTF-" is not enough.
  EXPECT_FALSE(NamesUtf8("UTF-16"));
  EXPECT_FALSE(NamesUtf8(""));
}

TEST(LocaleCharsetTest, TheLocaleByItsCharacterSetOrItsName) {
  struct Case {
    const char* all;
    const char* ctype;
    const char* lang;
    const char* named;
    bool utf8;
  };
  // The rows check the order LC_ALL, LC_CTYPE, LANG: in the third, LC_ALL is unset, so C.UTF-8
  // from LC_CTYPE wins over C from LANG.
  const Case cases[] = {
      {"C.UTF-8", nullptr, nullptr, "C.UTF-8", true},
      {"C", nullptr, "C.UTF-8", "C", false},  // LC_ALL decides
      {nullptr, "C.UTF-8", "C", "C.UTF-8", true},
      {"", "", "C.UTF-8", "C.UTF-8", true},  // empty is not set
      {nullptr, nullptr, nullptr, "", false},
      // Not installed here: judged by the name.
      {nullptr, "xx_YY.UTF-8", nullptr, "xx_YY.UTF-8", true},
      {nullptr, nullptr, "xx_YY.utf8", "xx_YY.utf8", true},
      {"xx_YY.ISO-8859-1", nullptr, "C.UTF-8", "xx_YY.ISO-8859-1", false},
  };
  // Passing nullptr only asks for the current locale. The answer is kept as a string since later
  // setlocale calls may overwrite the returned storage.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("LC_ALL=") + (c.all ? c.all : "(unset)") + " LC_CTYPE=" +
                 (c.ctype ? c.ctype : "(unset)") + " LANG=" + (c.lang ? c.lang : "(unset)"));
    // Lives for one pass of the loop, so each row starts from the original environment.
    const LocaleVariables variables(c.all, c.ctype, c.lang);
    EXPECT_EQ(LocaleNamed(), c.named);
    EXPECT_EQ(LocaleIsUtf8(), c.utf8);
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before) << "the program's locale changed";
  }
}

TEST(LocaleCharsetTest, TheProgramTakesTheCharacterSet) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  {
    const LocaleVariables variables(nullptr, nullptr, "xx_YY.UTF-8");
    UseLocaleCharset();
    EXPECT_TRUE(CharsetIsUtf8()) << CharsetName();
  }
  {
    const LocaleVariables variables("C", nullptr, nullptr);
    UseLocaleCharset();
    EXPECT_FALSE(CharsetIsUtf8()) << CharsetName();
    // This is glibc's name for the C locale's ASCII, so the expectation depends on that library.
    EXPECT_EQ(CharsetName(), "ANSI_X3.4-1968");
  }
  // LocaleVariables restores only the environment; the process-wide locale must be set back here.
  // EXPECT failures don't leave the test early, so this line is still reached after one.
  std::setlocale(LC_CTYPE, before.c_str());
}

}  // namespace
}  // namespace brind
