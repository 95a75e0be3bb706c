// Table tests whose failures name the input of the failing case.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>

namespace brind::test {

// Runs `body` for every case of a table with the case's input, as `describe`
// puts it, in the trace of any failure: "case 4 of 7: 07, foreground 255".
template <class Cases, class Describe, class Body>
void ForEachCase(const Cases& cases, Describe describe, Body body) {
  const std::size_t total = std::size(cases);
  std::size_t number = 0;
  for (const auto& c : cases) {
    ++number;
    SCOPED_TRACE(::testing::Message()
                 << "case " << number << " of " << total << ": " << describe(c));
    body(c);
  }
}

}  // namespace brind::test
