#!/usr/bin/env bash
# The Debian packages as `dpkg-buildpackage -us -uc -b` builds them from a copy of the
# source tree: lintian at the pedantic level, Debian's build flags on every compile and
# link, the exact file lists and what the files hold (a README that names nothing the
# packages lack), the programs' version as the packages', the detached debug symbols, and an
# install in a private dpkg root (never on this machine) where `man` finds the pages, the
# example builds against the installed package and removal leaves nothing behind.
#   deb_test.sh <source dir> [<directory for the built .deb files>]
# The packages are copied into the directory, where one is given, for reproducible_test.sh.
# BRIND_PROGRAMS names the programs the packages hold. BRIND_DEB_ARCH=arm64 (say) cross-builds
# the packages for that architecture (`dpkg-buildpackage -a arm64`) with Debian's cross
# compiler and runs their programs under qemu-user. Exits 77 (skipped) where the Debian
# packaging tools are missing.
set -euo pipefail
source_dir=$1
keep=${2:-}
for tool in dpkg-buildpackage dh lintian man; do
  if ! command -v "$tool" >/dev/null; then
    echo "deb_test: skipped, $tool is missing (Debian packages dpkg-dev debhelper lintian man-db)"
    exit 77
  fi
done
read -ra programs <<<"${BRIND_PROGRAMS:-cfgedit cfgconvert}"
arch=${BRIND_DEB_ARCH:-$(dpkg --print-architecture)}
multiarch=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
cross=()
tools=
run=()
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
  cross=(-a "$arch")
  tools=$multiarch-  # the cross binutils read the target's objects
  run=("qemu-$(dpkg-architecture -a "$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)" -L "/usr/$multiarch")
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The build sees Debian's defaults only, nothing of the environment that runs the tests.
unset MAKEFLAGS MFLAGS MAKELEVEL CFLAGS CXXFLAGS CPPFLAGS LDFLAGS \
  DEB_BUILD_PROFILES DEB_BUILD_MAINT_OPTIONS DEB_CXXFLAGS_APPEND DEB_LDFLAGS_APPEND DH_QUIET
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
export DEB_BUILD_OPTIONS="parallel=$jobs"

# dpkg-buildpackage writes its results next to the tree it builds, so the tree is a copy.
src=$work/src
mkdir "$src"
tar -C "$source_dir" --exclude=./build --exclude=./.git --exclude=./.cache --exclude='./obj-*' -cf - . |
  tar -C "$src" -xf -
if ! (cd "$src" && dpkg-buildpackage -us -uc -b "${cross[@]}") >"$work/build.log" 2>&1; then
  tail -n 60 "$work/build.log"
  echo "deb_test: dpkg-buildpackage failed" >&2
  exit 1
fi

if [ -n "$keep" ]; then
  rm -rf "$keep"
  mkdir -p "$keep"
  cp "$work"/*.deb "$keep"/
fi

version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
# CMake's project version is numbers only: the programs' version begins with it.
project_version=$(sed -n 's/^project(brindovar VERSION \([^ ]*\) .*/\1/p' "$src/CMakeLists.txt")
[[ "$version" == "$project_version"* ]] ||
  fail "debian/changelog is at $version, the project at $project_version"
changes=$work/brindovar_${version}_$arch.changes
bin_deb=$work/brindovar_${version}_$arch.deb
dev_deb=$work/libbrindovar-dev_${version}_$arch.deb
dbg_deb=$work/brindovar-dbgsym_${version}_$arch.deb
built=$(cd "$work" && ls -- *.deb | sort)
expected=$(printf '%s\n' "${bin_deb##*/}" "${dbg_deb##*/}" "${dev_deb##*/}" | sort)
if [ "$built" != "$expected" ]; then
  echo "deb_test: expected the packages"$'\n'"$expected"$'\n'"got"$'\n'"$built" >&2
  exit 1
fi

# lintian: no tag at all but those overridden in debian/*.lintian-overrides with their
# reasons, and no error or warning among those.
lint=(lintian -EvIL +pedantic)
if compgen -G "$src/debian/*.lintian-overrides" >/dev/null; then
  "${lint[@]}" --no-override "$changes" >"$work/lintian-raw.log" 2>&1 || true
  if grep -E '^[EW]: ' "$work/lintian-raw.log"; then
    fail "lintian reports errors or warnings when the overrides are ignored"
  fi
fi
if ! "${lint[@]}" --fail-on error,warning,info,pedantic,experimental "$changes" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log"
  fail "lintian reports tags without an override"
fi

# Every compile carries dpkg-buildflags' CXXFLAGS and CPPFLAGS, every link its LDFLAGS, with
# the options debian/rules asks for (hardening in full: fortify, stack protector, relro,
# bindnow, PIE the compiler's default; the reproducible-build flags: no build path);
# warnings are not errors, and nothing is built with the sanitizers.
maint_options=$(sed -n 's/^export DEB_BUILD_MAINT_OPTIONS = //p' "$src/debian/rules")
[[ "$maint_options" == *hardening=+all* ]] || fail "debian/rules does not ask for hardening=+all"
flags() {
  (cd "$src" && DEB_BUILD_MAINT_OPTIONS=$maint_options dpkg-architecture -a "$arch" -c \
     dpkg-buildflags --get "$1" 2>/dev/null)
}
read -ra compile_flags <<<"$(flags CXXFLAGS) $(flags CPPFLAGS)"
read -ra link_flags <<<"$(flags LDFLAGS)"
grep -E "(^|&& )/usr/bin/${tools}(c\\+\\+|g\\+\\+)[^ ]* " "$work/build.log" >"$work/commands" || true
declare -A reported=()
fail_once() {  # fault command: one report per kind of fault, with the first command that has it
  [ -n "${reported[$1]:-}" ] && return
  reported[$1]=1
  fail "$1: $2"
}
compiles=0
links=0
while read -r line; do
  if [[ " $line " == *" -c "* ]]; then
    compiles=$((compiles + 1))
    wanted=("${compile_flags[@]}")
  else
    links=$((links + 1))
    wanted=("${link_flags[@]}")
  fi
  for flag in "${wanted[@]}"; do
    [[ " $line " == *" $flag "* ]] || fail_once "built without $flag" "$line"
  done
  if [[ " $line " == *" -Werror "* ]]; then fail_once "warnings are errors" "$line"; fi
  if [[ "$line" == *-fsanitize* ]]; then fail_once "built with a sanitizer" "$line"; fi
done <"$work/commands"
[ "$compiles" -gt 0 ] && [ "$links" -ge "${#programs[@]}" ] ||
  fail "the build log shows $compiles compiles and $links links: is the build not verbose?"

# The file lists, exactly: nothing missing, nothing stray (tests, build paths).
file_list() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sort; }
overrides() {  # package: its lintian overrides, where it has any
  [ ! -f "$src/debian/$1.lintian-overrides" ] || echo "./usr/share/lintian/overrides/$1"
}
{
  for program in "${programs[@]}"; do
    echo "./usr/bin/$program"
    echo "./usr/share/man/man1/$program.1.gz"
  done
  echo ./usr/share/man/man5/brind.cfg.5.gz
  [[ " ${programs[*]} " == *" brindcfg "* ]] && echo ./usr/share/bash-completion/completions/brindcfg
  printf './usr/share/doc/brindovar/%s\n' README.md.gz changelog.gz copyright
  overrides brindovar
} | sort >"$work/expected"
file_list "$bin_deb" | diff -u "$work/expected" - || fail "brindovar: file list differs (- expected, + in the package)"
{
  printf './usr/include/brindovar/%s\n' record.h short_string.h
  echo "./usr/lib/$multiarch/libbrind_config.a"
  printf "./usr/lib/$multiarch/cmake/Brindovar/%s\n" BrindovarConfig.cmake BrindovarConfigVersion.cmake \
    BrindovarTargets.cmake BrindovarTargets-none.cmake
  printf './usr/share/doc/libbrindovar-dev/%s\n' changelog.gz copyright
  overrides libbrindovar-dev
  (cd "$src/examples" && find . -type f | sed 's|^\.|./usr/share/doc/libbrindovar-dev/examples|')
} | sort >"$work/expected"
file_list "$dev_deb" | diff -u "$work/expected" - ||
  fail "libbrindovar-dev: file list differs (- expected, + in the package)"

# What the files hold.
x=$work/x
for deb in "$bin_deb" "$dev_deb" "$dbg_deb"; do
  dpkg-deb -x "$deb" "$x"
done
for page in "${programs[@]/%/.1}" brind.cfg.5; do
  cmp -s <(gzip -dc "$x/usr/share/man/man${page##*.}/$page.gz") "$src/man/$page" ||
    fail "$page.gz is not man/$page"
done
# The README for an installed system, which names nothing the packages lack.
gzip -dc "$x/usr/share/doc/brindovar/README.md.gz" >"$work/README.md"
cmp -s "$work/README.md" "$src/docs/README.installed.md" || fail "README.md is not docs/README.installed.md"
bash "$(dirname "${BASH_SOURCE[0]}")/readme_names.sh" "$x" "$work/README.md" "${programs[@]}" ||
  fail "the installed README names what the packages lack"
for header in record.h short_string.h; do
  cmp -s "$x/usr/include/brindovar/$header" "$src/config/$header" || fail "$header differs"
done
"${tools}nm" -C "$x/usr/lib/$multiarch/libbrind_config.a" | grep ' T brind::DecodeConfig' >/dev/null ||
  fail "libbrind_config.a lacks brind::DecodeConfig"
cmake_dir=$x/usr/lib/$multiarch/cmake/Brindovar
grep -q 'Brindovar::config' "$cmake_dir/BrindovarTargets.cmake" || fail "no Brindovar::config target"
# Relocatable: the library and the headers are found relative to the CMake files.
grep -hE 'IMPORTED_LOCATION|INTERFACE_INCLUDE_DIRECTORIES' "$cmake_dir/"BrindovarTargets*.cmake |
  grep -v '"${_IMPORT_PREFIX}/' && fail "a Brindovar target names an absolute path"
grep -q "$src" "$cmake_dir/"*.cmake && fail "a CMake file names the build tree"

# The programs are stripped; their debug symbols are in brindovar-dbgsym under their build IDs.
for program in "${programs[@]}"; do
  binary=$x/usr/bin/$program
  info=$(file -b "$binary")
  [[ "$info" == ELF*", stripped"* ]] || fail "$program is not a stripped ELF file: $info"
  id=$(sed -n 's/.*BuildID\[sha1\]=\([0-9a-f]*\).*/\1/p' <<<"$info")
  debug=$x/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  if [ -z "$id" ] || [ ! -f "$debug" ]; then
    fail "$program: no debug file for build ID '$id' in brindovar-dbgsym"
  elif ! "${tools}objdump" -h "$debug" | grep ' \.debug_info ' >/dev/null; then
    fail "$program: ${debug#"$x"} holds no debug information"
  fi
done

# Each program says the package's version.
for program in "${programs[@]}"; do
  said=$("${run[@]}" "$x/usr/bin/$program" --version 2>&1 | head -n 1) || true
  [ "$said" = "$program (Brindovar) $version" ] ||
    fail "$program --version says \"$said\", the package is at $version"
done

# The packaged programs run: cfgconvert reports a missing file and ends with 0,
# cfgedit refuses to run without a terminal and creates nothing.
mkdir "$work/run"
(cd "$work/run" && setsid -w "${run[@]}" "$x/usr/bin/cfgconvert" </dev/null >"$work/out.txt" 2>&1) ||
  fail "cfgconvert without BRIND.CFG ended with $?"
code=0
(cd "$work/run" && setsid -w "${run[@]}" "$x/usr/bin/cfgedit" </dev/null >/dev/null 2>"$work/err.txt") ||
  code=$?
[ "$code" -eq 1 ] || fail "cfgedit without a terminal ended with $code"
[ -s "$work/err.txt" ] || fail "cfgedit without a terminal said nothing on standard error"
[ -z "$(ls -A "$work/run")" ] || fail "files left in the run directory: $(ls -A "$work/run")"

# dpkg -i and dpkg -P in a private root and database. The path filters of this machine's
# dpkg configuration (minimal images leave out manual pages) do not apply to the root.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg_private=(dpkg --root="$root" --log=/dev/null --force-not-root --force-script-chrootless
              --path-include='*')
[ ${#cross[@]} -eq 0 ] || "${dpkg_private[@]}" --add-architecture "$arch"
installed() { "${dpkg_private[@]}" -s "$1" 2>/dev/null | grep '^Status: install ok installed' >/dev/null; }
if ! "${dpkg_private[@]}" --force-depends -i "$bin_deb" "$dev_deb" >"$work/dpkg.log" 2>&1; then
  cat "$work/dpkg.log"
  fail "dpkg -i failed"
else
  for package in brindovar libbrindovar-dev; do
    installed "$package" || fail "$package is not installed"
  done
  for page in "${programs[@]/%/.1}" brind.cfg.5; do
    name=${page%.*}
    section=${page##*.}
    found=$(MANPATH=$root/usr/share/man man -w "$section" "$name" 2>&1) || true
    [ "$found" = "$root/usr/share/man/man$section/$page.gz" ] || fail "man -w $section $name: $found"
    MANPATH=$root/usr/share/man MANWIDTH=80 man -P cat "$section" "$name" 2>&1 |
      grep -E "^ +$name +- " >/dev/null || fail "man $section $name does not show its page"
  done
  # Built with the cross compiler where the packages are cross-built (and run under qemu-user).
  [ ${#cross[@]} -eq 0 ] || export CMAKE_TOOLCHAIN_FILE=$source_dir/cmake/cross/$arch.cmake \
    BRIND_EMULATOR="${run[*]}"
  bash "$(dirname "${BASH_SOURCE[0]}")/example_test.sh" prefix "$root/usr" \
    "$root/usr/share/doc/libbrindovar-dev/examples" || fail "the example against the installed package"
  if "${dpkg_private[@]}" -P brindovar libbrindovar-dev >>"$work/dpkg.log" 2>&1; then
    for package in brindovar libbrindovar-dev; do
      installed "$package" && fail "$package is still installed"
    done
    left=$(cd "$root" && find . -path ./var -prune -o -print | grep -vx '\.' || true)
    [ -z "$left" ] || fail "dpkg -P left behind: $left"
  else
    cat "$work/dpkg.log"
    fail "dpkg -P failed"
  fi
fi

[ "$failures" -eq 0 ] || { echo "deb_test: $failures failure(s)" >&2; exit 1; }
echo "deb_test: $(cd "$work" && echo *.deb), lintian clean, ok"
