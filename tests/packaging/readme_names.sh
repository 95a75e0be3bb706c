#!/usr/bin/env bash
# What a README installed with the packages refers to is in the packages: the files it links
# to or shows, the paths it names (absolute ones, headers, and none of the source tree's),
# the manual pages it points to; and it names every program. Prints each fault.
#   readme_names.sh <root of the unpacked packages> <README as installed, uncompressed> <programs...>
set -uo pipefail
root=$1
readme=$2
shift 2
doc_dir=$root/usr/share/doc/brindovar
text=$(cat "$readme")
faults=0
fault() {
  echo "$readme: $*"
  faults=$((faults + 1))
}

for program in "$@"; do
  grep -qw -- "$program" <<<"$text" || fault "does not name $program"
done

# Links and pictures, [text](target) and ![text](target): beside the README, or absolute.
while read -r target; do
  [ -n "$target" ] || continue
  case $target in http://* | https://* | '#'* | mailto:*) continue ;; esac
  [[ $target == /* ]] && path=$root$target || path=$doc_dir/$target
  [ -e "$path" ] || fault "links to $target, which the packages lack"
done < <(grep -oE '\]\([^) ]+' <<<"$text" | cut -c3- | sort -u)

# Absolute paths of the installed system, and headers as #include names them.
while read -r path; do
  [ -n "$path" ] || continue
  [ -e "$root$path" ] || fault "names $path, which the packages lack"
done < <(grep -oE '/usr/[A-Za-z0-9_.+/-]*[A-Za-z0-9_+-]' <<<"$text" | sort -u)
while read -r header; do
  [ -n "$header" ] || continue
  [ -e "$root/usr/include/$header" ] || fault "names <$header>, which the packages lack"
done < <(grep -oE '<[A-Za-z0-9_./-]+\.h>' <<<"$text" | tr -d '<>' | sort -u)

# Relative paths (./x, ../x, or dir/file.ext) are the source tree's unless they are beside
# the README.
while read -r path; do
  [ -n "$path" ] || continue
  [ -e "$doc_dir/$path" ] || fault "names $path, which the packages lack"
done < <(grep -oE '(^|[^A-Za-z0-9_./<-])(\.\.?/[A-Za-z0-9_./-]*[A-Za-z0-9_-]|[A-Za-z0-9_-]+/[A-Za-z0-9_./-]*\.[a-z]+)' <<<"$text" |
  sed -E 's/^[^A-Za-z0-9_.]//' | sort -u)

# Manual pages: name(section), and `man [section] name`.
while read -r name section; do
  [ -n "$name" ] || continue
  [ -e "$root/usr/share/man/man$section/$name.$section.gz" ] ||
    fault "points to $name($section), a manual page the packages lack"
done < <(grep -oE '(cfgedit|cfgconvert|brindcfg|brind\.cfg)\([1-8]\)' <<<"$text" | tr '()' '  ' | sort -u)
while read -r words; do
  [ -n "$words" ] || continue
  read -ra w <<<"$words"
  if [ "${#w[@]}" -eq 3 ]; then
    pages=("$root/usr/share/man/man${w[1]}/${w[2]}.${w[1]}.gz")
  else
    pages=("$root"/usr/share/man/man*/"${w[1]}".*.gz)
  fi
  [ -e "${pages[0]}" ] || fault "says \`$words\`, a manual page the packages lack"
done < <(grep -oE '`man( [1-8])? [A-Za-z0-9_.-]+`' <<<"$text" | tr -d '`' | sort -u)

[ "$faults" -eq 0 ]
