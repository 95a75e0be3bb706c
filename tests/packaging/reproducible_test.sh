#!/usr/bin/env bash
# The Debian packages are the same bytes whoever builds them, wherever and whenever: a
# second `dpkg-buildpackage -us -uc -b` of the source tree, under other conditions, gives
# every .deb of a first build (deb_test.sh's) byte for byte. The second build differs in
#   - the build path: another depth and length;
#   - the date: the clock 400 days ahead (faketime) and the sources' modification times now;
#     SOURCE_DATE_EPOCH is debian/changelog's in both, as dpkg-buildpackage sets it;
#   - the user and HOME: nobody, where this runs as root; a HOME of its own;
#   - the locale (fr_CH.UTF-8, compiled here), the time zone, the umask (002), a bare
#     environment, the number of parallel jobs;
#   - the order of directory entries: the tree through disorderfs, shuffled, where FUSE works.
# A difference is shown with diffoscope where it is installed.
#   reproducible_test.sh <source dir> <directory of the first build's .deb files>
# Exits 77 (skipped) where the Debian packaging tools are missing.
set -euo pipefail
source_dir=$1
first=$2
for tool in dpkg-buildpackage dh localedef; do
  if ! command -v "$tool" >/dev/null; then
    echo "reproducible_test: skipped, $tool is missing (Debian packages dpkg-dev debhelper locales)"
    exit 77
  fi
done
compgen -G "$first/*.deb" >/dev/null || { echo "reproducible_test: no packages in $first" >&2; exit 1; }

work=$(mktemp -d)
mounted=
cleanup() {
  [ -z "$mounted" ] || fusermount -u "$mounted" 2>/dev/null || umount "$mounted" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
varied=()

# The user who builds, and the commands that run as that user.
as_user=()
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1 && command -v setpriv >/dev/null; then
  as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  varied+=("user nobody")
fi
own() { [ ${#as_user[@]} -eq 0 ] || chown -R nobody:"$(id -g nobody)" "$@"; }

# A deeper, longer path than the first build's, through disorderfs where it mounts.
tree=$work/build-path/of/another/length
mkdir -p "$tree/brindovar-src" "$work/home" "$work/locale"
tar -C "$source_dir" --exclude=./build --exclude=./.git --exclude=./.cache --exclude='./obj-*' -cf - . |
  tar -C "$tree/brindovar-src" -xmf -  # -m: every modification time now
own "$work/home" "$tree"
src=$tree/brindovar-src
if command -v disorderfs >/dev/null && [ -e /dev/fuse ]; then
  mkdir -p "$work/shuffled"
  if disorderfs --shuffle-dirents=yes --multi-user=yes "$tree" "$work/shuffled" >/dev/null 2>&1; then
    mounted=$work/shuffled
    src=$mounted/brindovar-src
    varied+=("directory order shuffled")
  fi
fi
varied+=("path $src")

localedef -i fr_CH -f UTF-8 "$work/locale/fr_CH.UTF-8" 2>/dev/null || true
env_vars=(PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$work/home" USER=nobody LOGNAME=nobody
          LOCPATH="$work/locale" LANG=fr_CH.UTF-8 LC_ALL=fr_CH.UTF-8 LANGUAGE=fr_CH:fr
          TZ=Etc/GMT-14 DEB_BUILD_OPTIONS=parallel=3)
varied+=("locale fr_CH.UTF-8" "TZ=Etc/GMT-14" "umask 002" "3 jobs")
clock=()
if command -v faketime >/dev/null; then
  clock=(faketime '+400 days')
  varied+=("clock +400 days")
fi

echo "reproducible_test: second build with ${varied[*]}"
if ! (cd "$src" && umask 002 &&
      env -i "${env_vars[@]}" "${as_user[@]}" "${clock[@]}" dpkg-buildpackage -us -uc -b) \
     >"$work/build.log" 2>&1; then
  tail -n 60 "$work/build.log"
  echo "reproducible_test: the second dpkg-buildpackage failed" >&2
  exit 1
fi

differ=0
for deb in "$first"/*.deb; do
  second=$(dirname "$src")/${deb##*/}
  if [ ! -f "$second" ]; then
    echo "FAIL: the second build made no ${deb##*/}" >&2
    differ=1
  elif ! cmp -s "$deb" "$second"; then
    echo "FAIL: ${deb##*/} differs between the two builds" >&2
    if command -v diffoscope >/dev/null; then
      diffoscope --text - --no-progress --max-text-report-size 40000 "$deb" "$second" | head -n 300 || true
    fi
    differ=1
  fi
done
extra=$(cd "$(dirname "$src")" && ls -- *.deb | grep -vxF -f <(cd "$first" && ls -- *.deb) || true)
[ -z "$extra" ] || { echo "FAIL: only the second build made: $extra" >&2; differ=1; }
[ "$differ" -eq 0 ] || exit 1
echo "reproducible_test: $(cd "$first" && echo *.deb) the same bytes from both builds"
