#!/usr/bin/env bash
# Checks the packages that package.sh wrote, as a user and a Debian archive would see them: each
# .deb's files, control fields and versions, the desktop entry, AppStream data, manual page and
# lintian's verdict; the Windows zip's contents. As root it then installs the program's package
# on its own (nothing else comes with it), runs kadmar from PATH (a report; window mode names
# the window's package), removes it, installs both and opens the window from its menu entry,
# removes the window's package and then the program's, and looks for anything left behind.
#   tests/package/check.sh [DIST]     (default: dist)
set -uo pipefail
cd "$(dirname "$0")/../.."
dist=${1:-dist}
tmp=$(mktemp -d /tmp/kadmar-package-XXXXXX)
installed_here=0
cleanup() {
  if [ $installed_here = 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq kadmar kadmar-window >/dev/null 2>&1
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
passed=0 failed=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL $1"; echo "  expected: $(printf %q "$2")"; echo "  actual:   $(printf %q "$3")"
    failed=$((failed + 1))
  else
    echo "ok   $1"
    passed=$((passed + 1))
  fi
}
finish() {
  echo "package: $passed passed, $failed failed"
  [ $failed = 0 ]
  exit
}
yes_if() { "$@" >/dev/null 2>&1 && echo yes || echo no; }

debs=("$dist"/kadmar_*_amd64.deb) window_debs=("$dist"/kadmar-window_*_amd64.deb) zips=("$dist"/kadmar-*-win32.zip)
check "two .debs and one zip in $dist" "1 1 1" \
  "$(ls "${debs[@]}" 2>/dev/null | wc -l) $(ls "${window_debs[@]}" 2>/dev/null | wc -l) $(ls "${zips[@]}" 2>/dev/null | wc -l)"
[ -f "${debs[0]}" ] && [ -f "${window_debs[0]}" ] && [ -f "${zips[0]}" ] || finish
deb=$(realpath "${debs[0]}") window_deb=$(realpath "${window_debs[0]}") zip=$(realpath "${zips[0]}")
version=$(dpkg-deb -f "$deb" Version)
check "file names carry the version" \
  "kadmar_${version}_amd64.deb kadmar-window_${version}_amd64.deb kadmar-${version}-win32.zip" \
  "$(basename "$deb") $(basename "$window_deb") $(basename "$zip")"

# --- The Debian packages ---
root=$tmp/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -x "$window_deb" "$root"
files_of() { dpkg-deb -c "$1" | awk '{print $6}' | grep -v '/$' | sed 's|^\./|/|' | sort; }
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
check "kadmar: the program, its manual pages, completions, the facts' unit and the scheduled import" "$(sort <<LIST
/usr/bin/kadmar
/usr/lib/systemd/system/kadmar-facts.service
/usr/lib/systemd/system/kadmar-import.service
/usr/lib/systemd/system/kadmar-import.timer
/usr/libexec/kadmar/kadmar-import
/usr/share/bash-completion/completions/kadmar
/usr/share/doc/kadmar/changelog.gz
/usr/share/doc/kadmar/copyright
/usr/share/man/man1/kadmar.1.gz
/usr/share/man/ru/man1/kadmar.1.gz
/usr/share/zsh/vendor-completions/_kadmar
LIST
)" "$(files_of "$deb")"
check "kadmar-window: the window module, menu entry, icons, AppStream data" "$(sort <<LIST
/usr/lib/$multiarch/kadmar/kadmar-window.so
/usr/share/applications/kadmar.desktop
/usr/share/doc/kadmar-window/changelog.gz
/usr/share/doc/kadmar-window/copyright
/usr/share/icons/hicolor/16x16/apps/kadmar.png
/usr/share/icons/hicolor/256x256/apps/kadmar.png
/usr/share/icons/hicolor/32x32/apps/kadmar.png
/usr/share/icons/hicolor/48x48/apps/kadmar.png
/usr/share/lintian/overrides/kadmar-window
/usr/share/metainfo/org.kadmar.kadmar.metainfo.xml
LIST
)" "$(files_of "$window_deb")"
for d in "$deb" "$window_deb"; do
  check "$(dpkg-deb -f "$d" Package): owned by root, nothing writable by others" "" \
    "$(dpkg-deb -c "$d" | awk '$2 != "root/root" || $1 ~ /^.......w/')"
done

# A field's package names, one a line, versions and alternatives left out.
names() { dpkg-deb -f "$1" "$2" | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/ //g' | grep . | sort; }
# A batch run maps the C and C++ runtimes, nothing else, and loads libblkid where udev does not
# name a volume; what a feature loads when asked is recommended.
check "kadmar: Depends only on the C and C++ runtimes and libblkid" \
  "libblkid1 libc6 libgcc-s1 libstdc++6" "$(names "$deb" Depends | xargs)"
check "kadmar: Recommends what batch features load, and the completion" \
  "bash-completion ieee-data iputils-ping libcups2 libpq5 libsqlite3-0 libxcb-randr0 libxcb1 libxlsxwriter4" \
  "$(names "$deb" Recommends | xargs)"
check "kadmar-window: Depends on this very kadmar" "kadmar (= $version)" \
  "$(dpkg-deb -f "$window_deb" Depends | tr ',' '\n' | sed 's/^ //' | grep '^kadmar ')"
check "kadmar-window: Depends has Qt and its X11 platform plugin, no development package" \
  "kadmar libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins|" \
  "$(names "$window_deb" Depends | grep -e '^kadmar$' -e '^libqt6' -e '^qt6-qpa-plugins$' | xargs)|$(
    names "$window_deb" Depends | grep -e '-dev$' -e '-dbg$' -e '^kadmar-window$')"
check "kadmar-window: Recommends the fonts, Qt's Russian texts and xdg-utils" \
  "fonts-liberation qt6-translations-l10n xdg-utils" "$(names "$window_deb" Recommends | xargs)"

zcat "$root/usr/share/doc/kadmar/changelog.gz" >"$tmp/changelog"
check "one version everywhere: packages, program, changelog, AppStream" \
  "$version $version kadmar $version $version $version" \
  "$version $(dpkg-deb -f "$window_deb" Version) $("$root/usr/bin/kadmar" --version) $(dpkg-parsechangelog -l "$tmp/changelog" -S Version) \
$(grep -oP '<release version="\K[^"]+' "$root/usr/share/metainfo/org.kadmar.kadmar.metainfo.xml" | head -1)"

# The copyright file's licence paragraph is LICENSE's text, line for line; both packages have it.
license_terms=$(sed -n '/^Permission is hereby granted/,$p' LICENSE)
copyright_terms=$(awk '/^License: Expat$/ { n++; next } n == 2' "$root/usr/share/doc/kadmar/copyright" |
  sed 's/^ //; s/^\.$//')
check "copyright: MIT terms as in LICENSE" "$license_terms" "$copyright_terms"
check "copyright: holder" 1 "$(grep -c '^Copyright: .* The Ka_dmar developers$' "$root/usr/share/doc/kadmar/copyright")"
check "kadmar-window: the same copyright and changelog" "yes yes" \
  "$(yes_if cmp "$root/usr/share/doc/kadmar/copyright" "$root/usr/share/doc/kadmar-window/copyright") $(
    yes_if cmp "$root/usr/share/doc/kadmar/changelog.gz" "$root/usr/share/doc/kadmar-window/changelog.gz")"

python3 tools/make_icon.py "$tmp/kadmar.ico" "$tmp" 2>&1
check "the program's icon is the drawing of tools/make_icon.py" yes "$(yes_if cmp "$tmp/kadmar.ico" start/kadmar.ico)"
for size in 16 32 48 256; do
  png=$root/usr/share/icons/hicolor/${size}x$size/apps/kadmar.png
  check "icon ${size}x$size: a PNG of that size, the same drawing" \
    "PNG image data, $size x $size, 8-bit/color RGBA, yes" \
    "$(file -b "$png" | cut -d, -f1-3), $(yes_if cmp "$png" "$tmp/kadmar-$size.png")"
done

desktop=$root/usr/share/applications/kadmar.desktop
check "desktop-file-validate: no error or warning" "" \
  "$(desktop-file-validate "$desktop" 2>&1 | grep -v ': hint: ' ; [ "${PIPESTATUS[0]}" = 0 ] || echo failed)"
check "menu entry: Russian name and comment, categories, program, icon" \
  "Ka_dmar|Сведения о компьютере|Дописывает|Utility;System;|kadmar|kadmar" \
  "$(awk -F= '/^Name=/{n=$2} /^GenericName=/{g=$2} /^Comment=/{split($2, c, " "); m=c[1]}
      /^Categories=/{k=$2} /^Exec=/{e=$2} /^Icon=/{i=$2} END{print n "|" g "|" m "|" k "|" e "|" i}' "$desktop")"
check "appstreamcli validate --no-net" "" \
  "$(appstreamcli validate --no-net "$root/usr/share/metainfo/org.kadmar.kadmar.metainfo.xml" >"$tmp/as" 2>&1 || cat "$tmp/as")"

# The manual page renders without a warning, Russian intact, every option of --help in it.
LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/kadmar.1.gz" \
  >"$tmp/man" 2>"$tmp/man.err"
check "man -l: renders" "0:" "$?:$(cat "$tmp/man.err")"
check "man -l: title, name, the Russian captions" "KADMAR(1)|kadmar - |(ИНН)|\"Сохранить\"" \
  "$(head -1 "$tmp/man" | grep -o '^KADMAR(1)')|$(grep -o 'kadmar - ' "$tmp/man")|$(grep -o -m1 '(ИНН)' "$tmp/man")|$(grep -o -m1 '"Сохранить"' "$tmp/man")"
check "man -l: every option of --help" "" \
  "$("$root/usr/bin/kadmar" --help | grep -oP '^  (-[a-zA-Z], )?\K--[a-z-]+' | while read -r o; do
      grep -qF -- "$o" "$tmp/man" || echo "$o"; done)"

for d in "$deb" "$window_deb"; do
  lintian --fail-on error,warning --display-info "$d" >"$tmp/lintian" 2>&1
  status=$?
  grep -v '^running with root privileges' "$tmp/lintian" | sed 's/^/  lintian: /'
  check "lintian $(basename "$d"): no error or warning" "0 0 0" \
    "$status $(grep -c '^E: ' "$tmp/lintian") $(grep -c '^W: ' "$tmp/lintian")"
done

# --- The Windows zip ---
check "zip: kadmar.exe, README.txt and the linked libraries' notices, nothing else" \
  "$(printf 'README.txt\nkadmar.exe\nlicences/\nlicences/libxlsxwriter.txt\nlicences/sqlite3.txt\nlicences/zlib.txt')" \
  "$(unzip -Z1 "$zip" | LC_ALL=C sort)"
unzip -q -d "$tmp/zip" "$zip"
readme=$tmp/zip/README.txt
check "zip: kadmar.exe is a 32-bit Windows GUI program" "PE32 executable (GUI) Intel 80386" \
  "$(file -b "$tmp/zip/kadmar.exe" | grep -o '^PE32 executable (GUI) Intel 80386')"
check "zip: README.txt starts with the UTF-8 byte order mark" "efbbbf" "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')"
check "zip: README.txt has CR LF line ends only" "$(wc -l <"$readme") $(wc -l <"$readme")" \
  "$(grep -c $'\r$' "$readme") $(tr -cd '\r' <"$readme" | wc -c)"
check "zip: README.txt names the version, the logon-script form and the file" "1 yes yes" \
  "$(tr -d '\r' <"$readme" | grep -c "^Version $version\.\$") \
$(grep -q 'kadmar.exe" --batch .*--folder' "$readme" && echo yes) $(grep -q 'Informations.txt' "$readme" && echo yes)"

# --- Installed with apt-get, run, removed ---
skip() { echo "SKIP install check: $1"; finish; }
[ "$(id -u)" = 0 ] || skip "needs root (apt-get installs and removes the packages)"
if dpkg-query -W -f='${Status}\n' kadmar kadmar-window 2>/dev/null | grep -q 'ok installed'; then
  skip "kadmar is installed on this machine already; the check would replace and remove it"
fi
apt() { DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=900 "$@" >"$tmp/apt" 2>&1 || cat "$tmp/apt"; }
installed() { dpkg-query -W -f='${Status} ${Package}\n' | awk '/ ok installed /{print $NF}' | sort; }
clean_env=(env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8)
chmod 711 "$tmp" && mkdir "$tmp/run" && chmod 777 "$tmp/run"
report_lines() { iconv -f CP1251 -t UTF-8 "$tmp/run/Informations.txt" | tr -d '\r'; }
# gone PACKAGE: what the removed package had is gone without a trace.
gone() {
  check "$1 removed: not even its configuration is left" "" \
    "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -v not-installed)"
  check "$1 removed: every file it had is gone" "" \
    "$(while read -r f; do [ -f "$f" ] || [ -L "$f" ] && echo "$f"; done <"$tmp/owned-$1")"
  check "$1 removed: no directory of its own is left" "" \
    "$(ls -d "/usr/share/doc/$1" "/usr/lib/$multiarch/kadmar" 2>/dev/null)"
}
# window_mode_says NAME: kadmar without options, the window's package missing: one line naming
# it, exit status 2, with a display or without.
window_mode_says() {
  local out
  out=$(cd "$tmp/run" && "${clean_env[@]}" kadmar 2>&1 >/dev/null)
  check "$1: kadmar without options: exit status 2, one line naming kadmar-window" "2 1 1" \
    "$? $(wc -l <<<"$out") $(grep -c 'apt install kadmar-window' <<<"$out")"
}

# The program's package on its own, without recommendations: nothing else is installed with it.
installed >"$tmp/before"
installed_here=1
check "apt-get install --no-install-recommends ./$(basename "$deb")" "" \
  "$(apt install --no-install-recommends "$deb")"
check "only kadmar was installed" kadmar "$(installed | comm -13 "$tmp/before" -)"
dpkg -L kadmar >"$tmp/owned-kadmar"
check "kadmar on PATH" /usr/bin/kadmar "$("${clean_env[@]}" bash -c 'command -v kadmar')"
# As an ordinary user, without a display, in a folder of its own.
(cd "$tmp/run" && "${clean_env[@]}" HOME=/nonexistent setpriv --reuid=nobody --regid=nogroup --clear-groups \
  kadmar --batch --name 'ООО «Тест»' --inn 7701234567 --tell >"$tmp/out" 2>"$tmp/err")
check "kadmar --batch from PATH: exit status, message" "0 Создан файл $tmp/run/Informations.txt" \
  "$? $(cat "$tmp/out")$(cat "$tmp/err")"
check "kadmar --batch from PATH: the report" " Наименование ООО «Тест»| ИНН: 7701234567|closed" \
  "$(report_lines | sed -n '2p' | tr '\n' '|')$(report_lines | sed -n '3p' | tr '\n' '|')$(
    report_lines | tail -1 | grep -q '^ =\{65\} ' && echo closed)"
check "kadmar --read from PATH: one complete run" 1 \
  "$("${clean_env[@]}" kadmar --read "$tmp/run/Informations.txt" | grep -c '"complete":true')"
window_mode_says "program alone"
# The facts' unit: installed, valid, and off (no package script enables it).
unit=/usr/lib/systemd/system/kadmar-facts.service
check "kadmar-facts.service: systemd-analyze verify" "" \
  "$(systemd-analyze verify --man=no "$unit" 2>&1)"
check "kadmar-facts.service: not enabled by the package" "" \
  "$(find /etc/systemd -name 'kadmar-facts*' 2>/dev/null)"
# A user's --facts run on the installed program, after the root step the unit runs: the step in
# a mount namespace of its own (its /run a private tmpfs, so this machine's /run stays as it
# was), then the user's run in the same namespace reads what the step left there.
if command -v unshare >/dev/null && command -v python3 >/dev/null; then
  unshare -m bash -c '
    mount --make-rprivate / && mount -t tmpfs -o mode=755 tmpfs /run || exit 3
    kadmar --root-step / || exit 4
    for d in /run/kadmar/health/*; do [ -f "$d" ] && printf "%s=%s\n" "${d##*/}" "$(cat "$d")"; done >"$1/step-health"
    cd "$1/run" && env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/nonexistent \
      setpriv --reuid=nobody --regid=nogroup --clear-groups kadmar --batch --facts --name x \
      >"$1/facts-out" 2>&1' _ "$tmp"
  check "kadmar --batch --facts as a user: exit status" 0 "$?"
  check "kadmar --batch --facts as a user: one facts line beside the report" "1 1" \
    "$(wc -l <"$tmp/run/Informations.facts.jsonl" 2>/dev/null) $(ls "$tmp/run" | grep -c '^Informations.facts.jsonl$')"
  check "kadmar --batch --facts as a user: each disk's health as the root step left it" "" \
    "$(python3 -c '
import json, sys
facts = json.loads(open(sys.argv[1]).readline())["facts"]
left = dict(l.rstrip("\n").split("=", 1) for l in open(sys.argv[2]) if "=" in l)
for d in facts["disks"] or []:
    got = d["health"] or d["unknown"]["health"]
    if left.get(d["name"]) != got: print(d["name"], got, left.get(d["name"]))' \
      "$tmp/run/Informations.facts.jsonl" "$tmp/step-health" 2>&1)"
  check "kadmar --batch --facts as a user: the serials root alone reads are not the user's" "" \
    "$(python3 -c '
import json, sys, os
facts = json.loads(open(sys.argv[1]).readline())["facts"]
s = facts["identity"]["system"]
why = (s.get("unknown") or {}).get("serial")
has_dmi = os.path.isdir("/sys/class/dmi/id")
if has_dmi and s["serial"] is None and why != "needs root": print("serial:", why)
if not has_dmi and why != "not found": print("serial without DMI:", why)' "$tmp/run/Informations.facts.jsonl" 2>&1)"
  rm -f "$tmp/run/Informations.facts.jsonl"
else
  echo "SKIP the user's --facts run: unshare or python3 is missing"
fi
if grep -qs '^path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
  echo "SKIP man kadmar: dpkg on this machine leaves manual pages out"
else
  check "man kadmar finds the page" /usr/share/man/man1/kadmar.1.gz "$(LC_ALL=C man -w kadmar 2>&1)"
  check "man -L ru kadmar finds the Russian page" /usr/share/man/ru/man1/kadmar.1.gz \
    "$(man -L ru -w kadmar 2>&1)"
fi
check "bash completion is found by the command's name" "complete -F _kadmar kadmar" \
  "$(bash --norc -c 'source /usr/share/bash-completion/completions/kadmar && complete -p kadmar' 2>&1)"
check "apt-get remove kadmar" "" "$(apt remove kadmar)"
gone kadmar

# Both packages: the menu entry's command opens the window, on a private X server inside a
# network namespace of its own, so that nothing the window does can reach a network.
check "apt-get install ./$(basename "$deb") ./$(basename "$window_deb")" "" \
  "$(apt install --no-install-recommends "$deb" "$window_deb")"
check "both installed" "install ok installed|install ok installed" \
  "$(dpkg-query -W -f='${Status}' kadmar 2>&1)|$(dpkg-query -W -f='${Status}' kadmar-window 2>&1)"
dpkg -L kadmar >"$tmp/owned-kadmar"
dpkg -L kadmar-window >"$tmp/owned-kadmar-window"
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v unshare >/dev/null; then
  exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/kadmar.desktop)
  window=$(unshare -n bash -c '
    exec 3>"$1/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
    for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
    export DISPLAY=:$(head -1 "$1/display")
    (cd "$1" && exec '"$exec_line"') >/dev/null 2>&1 & app=$!
    found=no
    for _ in $(seq 100); do
      xdotool search --name "^Ka_dmar\$" >/dev/null 2>&1 && { found=yes; break; }
      kill -0 $app 2>/dev/null || break
      sleep 0.1
    done
    echo $found
    kill $app $xvfb 2>/dev/null; wait 2>/dev/null' _ "$tmp")
  check "the menu entry ($exec_line) opens the window" yes "$window"
else
  echo "SKIP menu entry: Xvfb, xdotool or unshare is not installed"
fi

# The window's package goes, the program stays and says again what to install.
check "apt-get remove kadmar-window" "" "$(apt remove kadmar-window)"
gone kadmar-window
check "kadmar stays" "install ok installed" "$(dpkg-query -W -f='${Status}' kadmar 2>&1)"
window_mode_says "window removed"
check "apt-get remove kadmar" "" "$(apt remove kadmar)"
installed_here=0
gone kadmar
check "removed: nothing named kadmar under /usr, /etc, /var/lib, /opt" "" \
  "$(find /usr /etc /var/lib /opt -xdev -name '*kadmar*' 2>/dev/null)"
finish
