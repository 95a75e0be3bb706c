// The numbers and cursor moves of control sequences as the renderer writes them, and their
// lengths in bytes, so that ways of updating a screen can be compared before one is written.
#pragma once

#include <cstddef>
#include <string>

namespace brind {

// The number of decimal digits of n >= 0.
int Digits(int n);
// The decimal digits of n >= 0 into `out` (room for 10); returns how many.
std::size_t WriteDigits(int n, char* out);
void AppendNumber(std::string& out, int n);

// ESC [ n <final>, with n left out when it is 1 (the default of relative moves): CUU, CUD,
// CUF, CUB, ICH, DCH.
int RelativeMoveLength(int n);
void AppendRelativeMove(std::string& out, int n, char final);

// CUP to (column, row), 1-based, with the defaults left out: ESC [ H, ESC [ 5 H, ESC [ 5 ; 9 H.
int CupLength(int column, int row);
void AppendCup(std::string& out, int column, int row);

}  // namespace brind
