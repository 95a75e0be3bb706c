#!/usr/bin/env bash
# Builds the example program against an installation alone (find_package(Brindovar),
# Brindovar::config) and runs it on BRIND.CFG files written byte by byte here.
#   example_test.sh install <release tree> <example dir>   installs the tree to a temporary
#                                                          prefix with `cmake --install` first
#   example_test.sh prefix <prefix> <example dir>          an installation already in place
# BRIND_PROGRAMS names the programs the installation holds (default: cfgedit cfgconvert).
# For an installation of another architecture, CMAKE_TOOLCHAIN_FILE names the cross build's
# toolchain and BRIND_EMULATOR the emulator that runs the example ("qemu-aarch64 -L ...").
set -euo pipefail
mode=$1
example_dir=$3
cmake=${CMAKE:-cmake}
generator=()
[ -n "${CMAKE_GENERATOR:-}" ] && generator=(-G "$CMAKE_GENERATOR")
read -ra programs <<<"${BRIND_PROGRAMS:-cfgedit cfgconvert}"
read -ra emulator <<<"${BRIND_EMULATOR:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
run_logged() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 || { cat "$log"; echo "example_test: failed: $*" >&2; exit 1; }
}

case $mode in
  install)
    prefix=$work/prefix
    run_logged "$work/install.log" "$cmake" --install "$2" --prefix "$prefix"
    installed=(share/doc/brindovar/README.md include/brindovar/record.h include/brindovar/short_string.h
               lib/libbrind_config.a lib/cmake/Brindovar/BrindovarConfig.cmake)
    for program in "${programs[@]}"; do
      installed+=("bin/$program" "share/man/man1/$program.1.gz")
    done
    [[ " ${programs[*]} " == *" brindcfg "* ]] && installed+=(share/bash-completion/completions/brindcfg)
    for f in "${installed[@]}"; do
      [ -f "$prefix/$f" ] || fail "not installed: $f"
    done
    ;;
  prefix) prefix=$2 ;;
  *) echo "example_test: unknown mode $mode" >&2; exit 2 ;;
esac

run_logged "$work/configure.log" "$cmake" -S "$example_dir" -B "$work/build" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix"
found=$(sed -n 's/^Brindovar_DIR:PATH=//p' "$work/build/CMakeCache.txt")
[[ "$found" == "$prefix"/lib/*cmake/Brindovar ]] ||
  fail "Brindovar was not found in the installation at $prefix: $found"
run_logged "$work/build.log" "$cmake" --build "$work/build"
cfgshow() { "${emulator[@]}" "$work/build/cfgshow" "$@"; }

# Record pieces: a string field of capacity N (length byte, characters, then
# `tail` as the bytes behind them, zero-padded), a little-endian 16-bit word.
string_field() {  # capacity text [tail]
  local capacity=$1 text=$2 tail=${3:-}
  printf "\\$(printf %03o "${#text}")"
  printf '%s%s' "$text" "$tail"
  head -c $((capacity - ${#text} - ${#tail})) /dev/zero
}
word() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $((($1 >> 8) & 255)))"; }

mkdir "$work/run"
cd "$work/run"

# The default record, as cfgedit creates it.
{
  string_field 50 "NoName SysOp"
  string_field 50 "NoName BBS"
  printf '\001'
  word 15; word 11; word 9; word 1
  string_field 20 "NotDefined"
  string_field 50 ""
} >BRIND.CFG
[ "$(stat -c %s BRIND.CFG)" -eq 183 ] || { echo "example_test: the default record is not 183 bytes" >&2; exit 1; }
expected='SysOp name:          "NoName SysOp"
BBS name:            "NoName BBS"
Format phone number: yes
Highlight colour:    15 (white)
Text colour:         11 (light cyan)
Prompt colour:       9 (light blue)
Bar colour:          1 (blue)
Protocol:            "NotDefined"
Command line:        ""'
actual=$(cfgshow 2>&1) || fail "cfgshow on the default record ended with $?"
[ "$actual" = "$expected" ] || { fail "default record"; diff <(echo "$expected") <(echo "$actual") || true; }

# A record changed by an editor: the tail of a longer old value behind a name,
# phone format 2 (yes), a colour emptied to -1 (FF FF), a code page 437 character.
{
  string_field 50 "Ann" "old tail"
  string_field 50 "$(printf 'Caf\202 BBS')"
  printf '\002'
  word 14; word -1; word 12; word 4
  string_field 20 "DSZ"
  string_field 50 'C:\RA\DSZ.COM port %P speed %B sz %F'
} >other.cfg
expected='SysOp name:          "Ann"
BBS name:            "Caf\x82 BBS"
Format phone number: yes
Highlight colour:    14 (yellow)
Text colour:         -1
Prompt colour:       12 (light red)
Bar colour:          4 (red)
Protocol:            "DSZ"
Command line:        "C:\\RA\\DSZ.COM port %P speed %B sz %F"'
actual=$(cfgshow other.cfg 2>&1) || fail "cfgshow on a changed record ended with $?"
[ "$actual" = "$expected" ] || { fail "changed record"; diff <(echo "$expected") <(echo "$actual") || true; }

# A v1.01x file (the first 111 bytes) and a missing file are refused.
head -c 111 BRIND.CFG >legacy.cfg
code=0
err=$(cfgshow legacy.cfg 2>&1 >/dev/null) || code=$?
[ "$code" -eq 1 ] || fail "a 111-byte file ended with $code"
[[ "$err" == *"111 bytes"*"cfgconvert"* ]] || fail "a 111-byte file: $err"
code=0
cfgshow missing.cfg >/dev/null 2>&1 || code=$?
[ "$code" -eq 1 ] || fail "a missing file ended with $code"

[ "$failures" -eq 0 ] || { echo "example_test: $failures failure(s)" >&2; exit 1; }
echo "example_test: ok"
