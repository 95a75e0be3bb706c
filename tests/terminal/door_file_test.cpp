// DOOR32.SYS as BBSes write it: line ends, extra lines, blanks around numbers; and what is
// refused, with how far the file names the caller's connection.
#include "terminal/door_file.h"

#include <gtest/gtest.h>

#include <string>

namespace brind {
namespace {

// Hands ParseDoorFile whole file texts and compares the result: the fields of the call where the
// text is acceptable, the error text where it is not. The first test expects one and the same call
// from several spellings of the file. The second also checks connectionKnown, which says whether
// comm type and handle were read well enough to be used in spite of the error.
TEST(DoorFile, TheFormsBbsesWrite) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The texts differ in form but describe the same call, so one list of expectations serves them
  // all.
  const Case cases[] = {
      {"LF", "2\n7\n115200\nMy BBS v2\n42\nJo Bloggs\nJo\n255\n90\n1\n3\n"},
      {"CR LF",
       "2\r\n7\r\n115200\r\nMy BBS v2\r\n42\r\nJo Bloggs\r\nJo\r\n255\r\n90\r\n1\r\n3\r\n"},
      {"no end after the last line, blanks around numbers",
       "2 \n 7\n115200\nMy BBS v2\n42\nJo Bloggs\nJo\n255\t\n90\n1\n3"},
      {"lines of the BBS's own after the eleventh",
       "2\n7\n115200\nMy BBS v2\n42\nJo Bloggs\nJo\n255\n90\n1\n3\nextra\n" +
           std::string(999, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DoorFile file = ParseDoorFile(c.text);
    // An ASSERT leaves the whole test, so the cases after a refused text do not run.
    ASSERT_EQ(file.error, "");
    EXPECT_EQ(file.call.comm, CommType::kTelnet);
    EXPECT_EQ(file.call.handle, 7);
    EXPECT_EQ(file.call.baud, 115200);
    EXPECT_EQ(file.call.bbs, "My BBS v2");
    EXPECT_EQ(file.call.userRecord, 42);
    EXPECT_EQ(file.call.realName, "Jo Bloggs");
    EXPECT_EQ(file.call.alias, "Jo");
    EXPECT_EQ(file.call.securityLevel, 255);
    EXPECT_EQ(file.call.minutesLeft, 90);
    EXPECT_EQ(file.call.emulation, Emulation::kAnsi);
    EXPECT_EQ(file.call.node, 3);
  }
}

TEST(DoorFile, WhatIsRefused) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
    bool connectionKnown;
  };
  const std::string tail = "\n38400\nBBS\n1\nA\nB\n255\n60\n1\n3\n";
  const Case cases[] = {
      {"ten lines", "2\n5\n38400\nBBS\n1\nA\nB\n255\n60\n1\n",
       "has 10 of the 11 lines of DOOR32.SYS", false},
      {"the last line too long", "2\n5\n38400\nBBS\n1\nA\nB\n255\n60\n1\n" + std::string(256, '3'),
       "line 11 (node number) is longer than 255 characters", false},
      {"a sign", "2\n+5" + tail, "line 2 (comm handle): '+5' is no number from 0 to 999999999",
       false},
      {"a handle of ten digits", "2\n1234567890" + tail,
       "line 2 (comm handle): '1234567890' is no number from 0 to 999999999", false},
      {"a control byte shown as '?'",
       "2\n5\n38\x1b"
       "400\nBBS\n1\nA\nB\n255\n60\n1\n3\n",
       "line 3 (baud rate): '38?400' is no number from 0 to 999999999", true},
      {"minutes empty", "2\n5\n38400\nBBS\n1\nA\nB\n255\n\n1\n3\n",
       "line 9 (minutes left): '' is no number from 0 to 999999999", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DoorFile file = ParseDoorFile(c.text);
    EXPECT_EQ(file.error, c.error);
    EXPECT_EQ(file.connectionKnown, c.connectionKnown);
    // Comm type and handle mean something just when the connection is known; for the other cases
    // their values are left unchecked.
    if (c.connectionKnown) {
      EXPECT_EQ(file.call.comm, CommType::kTelnet);
      EXPECT_EQ(file.call.handle, 5);
    }
  }
}

}  // namespace
}  // namespace brind
