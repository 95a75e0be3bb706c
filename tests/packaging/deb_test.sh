#!/usr/bin/env bash
# The Debian package of a Release tree: its control fields, its exact file list,
# what the files hold, and a dpkg install and removal in a private root (the
# package is never installed on this machine).
set -euo pipefail
release_dir=$1
cpack=${CPACK:-cpack}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! "$cpack" -G DEB --config "$release_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "deb_test: cpack failed" >&2
  exit 1
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "deb_test: expected one .deb, got: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"
[ "$(basename "$deb")" = "brindovar_1.10_$(dpkg --print-architecture).deb" ] || fail "file name $(basename "$deb")"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = brindovar ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.10 ] || fail "Version: $(field Version)"
[ "$(field Section)" = misc ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
echo "Depends: $depends"
IFS=, read -ra deps <<<"$depends"
names=" "
for dep in "${deps[@]}"; do
  dep=${dep# }
  names+="${dep%% *} "
done
for lib in libc6 libstdc++6; do
  [[ "$names" == *" $lib "* ]] || fail "Depends lacks $lib: $depends"
done
# Every dependency is met by what this Debian system has installed.
for dep in "${deps[@]}"; do
  dep=${dep# }
  name=${dep%% *}
  have=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null || true)
  [ -n "$have" ] || { fail "dependency $name is not a package of this system"; continue; }
  if [[ "$dep" =~ \((..?)\ ([^\)]+)\) ]]; then
    dpkg --compare-versions "$have" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" ||
      fail "$name $have does not satisfy $dep"
  fi
done

# The file list, exactly: nothing missing, nothing stray (tests, build paths).
dpkg-deb -c "$deb" >"$work/contents"
awk '$1 !~ /^d/ { print $6 }' "$work/contents" | sort >"$work/files"
cat >"$work/expected" <<'LIST'
./usr/bin/cfgconvert
./usr/bin/cfgedit
./usr/include/brindovar/record.h
./usr/include/brindovar/short_string.h
./usr/lib/cmake/Brindovar/BrindovarConfig.cmake
./usr/lib/cmake/Brindovar/BrindovarConfigVersion.cmake
./usr/lib/cmake/Brindovar/BrindovarTargets-release.cmake
./usr/lib/cmake/Brindovar/BrindovarTargets.cmake
./usr/lib/libbrind_config.a
./usr/share/doc/brindovar/README.md
./usr/share/man/man1/cfgconvert.1.gz
./usr/share/man/man1/cfgedit.1.gz
LIST
diff -u "$work/expected" "$work/files" || fail "file list differs (- expected, + in the package)"
awk '{ print $2 }' "$work/contents" | sort -u | grep -qvx root/root && fail "files not owned by root/root"
for prog in cfgedit cfgconvert; do
  grep -q "^-rwxr-xr-x .* ./usr/bin/$prog\$" "$work/contents" || fail "$prog is not mode 0755"
done

# What the files hold.
dpkg-deb -x "$deb" "$work/x"
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
for page in cfgedit cfgconvert; do
  gzip -t "$work/x/usr/share/man/man1/$page.1.gz" || fail "$page.1.gz is not gzip"
  cmp -s <(gzip -dc "$work/x/usr/share/man/man1/$page.1.gz") "$src/man/$page.1" ||
    fail "$page.1.gz is not man/$page.1"
done
cmp -s "$work/x/usr/share/doc/brindovar/README.md" "$src/README.md" || fail "README.md differs"
cmp -s "$work/x/usr/include/brindovar/record.h" "$src/config/record.h" || fail "record.h differs"
for prog in cfgedit cfgconvert; do
  info=$(file -b "$work/x/usr/bin/$prog")
  [[ "$info" == ELF*executable* || "$info" == ELF*pie* ]] || fail "$prog: $info"
  [[ "$info" == *", stripped"* ]] || fail "$prog is not stripped: $info"
  ldd "$work/x/usr/bin/$prog" | grep -q asan && fail "$prog is built with the sanitizers"
done
nm -C "$work/x/usr/lib/libbrind_config.a" | grep -q ' T brind::DecodeConfig' ||
  fail "libbrind_config.a lacks brind::DecodeConfig"
grep -q 'Brindovar::config' "$work/x/usr/lib/cmake/Brindovar/BrindovarTargets.cmake" ||
  fail "no Brindovar::config target"
grep -q '/usr/' "$work/x/usr/lib/cmake/Brindovar/BrindovarTargets.cmake" &&
  fail "BrindovarTargets.cmake holds an absolute path"
grep -q "$release_dir" "$work/x/usr/lib/cmake/Brindovar/"*.cmake && fail "a CMake file names the build tree"

# The packaged programs run: cfgconvert reports a missing file and ends with 0,
# cfgedit refuses to run without a terminal and creates nothing.
mkdir "$work/run"
(cd "$work/run" && setsid -w "$work/x/usr/bin/cfgconvert" </dev/null >"$work/out.txt" 2>&1) ||
  fail "cfgconvert without BRIND.CFG ended with $?"
code=0
(cd "$work/run" && setsid -w "$work/x/usr/bin/cfgedit" </dev/null >/dev/null 2>"$work/err.txt") || code=$?
[ "$code" -eq 1 ] || fail "cfgedit without a terminal ended with $code"
[ -s "$work/err.txt" ] || fail "cfgedit without a terminal said nothing on standard error"
[ -z "$(ls -A "$work/run")" ] || fail "files left in the run directory: $(ls -A "$work/run")"

# dpkg -i and dpkg -r in a private root and database: everything installed is removed again.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg_private=(dpkg --root="$root" --log=/dev/null --force-not-root --force-script-chrootless)
if "${dpkg_private[@]}" --force-depends -i "$deb" >"$work/dpkg.log" 2>&1; then
  [ -x "$root/usr/bin/cfgedit" ] || fail "dpkg -i did not install usr/bin/cfgedit"
  "${dpkg_private[@]}" -s brindovar | grep -q '^Status: install ok installed' || fail "not installed"
  "${dpkg_private[@]}" -r brindovar >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r failed"; }
  left=$(cd "$root" && find . -path ./var -prune -o -print | grep -vx '\.' || true)
  [ -z "$left" ] || fail "dpkg -r left behind: $left"
else
  cat "$work/dpkg.log"
  fail "dpkg -i failed"
fi

[ "$failures" -eq 0 ] || { echo "deb_test: $failures failure(s)" >&2; exit 1; }
echo "deb_test: ok"
