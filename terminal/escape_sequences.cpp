// Decimal parameters, relative moves and CUP, written with the fewest bytes.
#include "terminal/escape_sequences.h"

namespace brind {

int Digits(int n) {
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

std::size_t WriteDigits(int n, char* out) {
  // Ten digits hold the largest 32-bit int; they come out lowest first and are reversed below.
  char reversed[10];
  std::size_t count = 0;
  // Runs once even for 0, which is written as one digit.
  do {
    reversed[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  for (std::size_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

void AppendNumber(std::string& out, int n) {
  char digits[10];
  out.append(digits, WriteDigits(n, digits));
}

int RelativeMoveLength(int n) {
  // Esc, '[' and the final byte make 3; n = 12 gives 5.
  return 3 + (n == 1 ? 0 : Digits(n));
}

void AppendRelativeMove(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out += final;
}

int CupLength(int column, int row) {
  if (column == 1) return row == 1 ? 3 : 3 + Digits(row);
  // Esc, '[', ';' and 'H' make 4, and row 1 is written too: column 9 of row 1 takes 6 bytes.
  return 4 + Digits(row) + Digits(column);
}

void AppendCup(std::string& out, int column, int row) {
  out += "\x1b[";
  if (row != 1 || column != 1) AppendNumber(out, row);
  if (column != 1) {
    out += ';';
    AppendNumber(out, column);
  }
  out += 'H';
}

}  // namespace brind
