#!/usr/bin/env bash
# Installs the built program into a temporary root, as `cmake --install`
# (MODE install) or from the Debian package cpack builds (MODE deb), and runs
# the installed copy from elsewhere: nothing of it may need the build tree.
# Usage: package-test.sh BUILD_DIR install|deb
set -euo pipefail
build=$(cd "$1" && pwd)
mode=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/quorva-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
fail() { echo "FAIL: $*" >&2; exit 1; }

case $mode in
  install)
    DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" ||
      { cat "$work/install.log"; fail "cmake --install"; }
    ;;
  deb)
    (cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" >cpack.log 2>&1) ||
      { cat "$work/cpack.log"; fail "cpack"; }
    deb=$(ls "$work"/pkg/*.deb)
    info=$(dpkg-deb -I "$deb")
    echo "$info"
    for dep in 'libqt6widgets6' 'libqt6printsupport6' 'libqt6svg6' 'libgit2-' 'libc6'; do
      grep -q "^ Depends:.*$dep" <<<"$info" || fail "the package does not depend on $dep"
    done
    dpkg-deb -c "$deb" >"$work/contents"
    grep -q ' ./usr/bin/quorva$' "$work/contents" || fail "no /usr/bin/quorva in the package"
    dpkg-deb -x "$deb" "$root"
    ;;
  *) fail "unknown mode $mode" ;;
esac

usr=$root/usr
quorva=$usr/bin/quorva
for f in "$quorva" "$usr"/share/applications/quorva.desktop \
  "$usr"/share/metainfo/io.github.quorva.Compare.metainfo.xml \
  "$usr"/share/icons/hicolor/scalable/apps/quorva.svg "$usr"/share/man/man1/quorva.1; do
  [ -f "$f" ] || fail "not installed: ${f#"$root"}"
done
# The desktop's icon is the picture the windows show (GuiMain.cpp).
src=$(cd "$(dirname "$0")/.." && pwd)
cmp -s "$usr/share/icons/hicolor/scalable/apps/quorva.svg" "$src/toolbar/icons/SessionBtn.svg" ||
  fail "the installed icon is not the window's picture"
grep -q 'ButtonGlyph(QStringLiteral("SessionBtn"))' "$src/entry/gui/GuiMain.cpp" ||
  fail "the window icon is no longer SessionBtn"
grep -qx 'Icon=quorva' "$usr/share/applications/quorva.desktop" || fail "the desktop entry names another icon"
plugin=$(find "$usr/lib" -path '*/quorva/plugins/Example.so')
[ -n "$plugin" ] || fail "the example plug-in is not in lib/.../quorva/plugins"
gui=$(find "$usr/lib" -name libquorva_gui.so)
[ -n "$gui" ] || fail "the window library is not installed"
# A command without a window runs on the engine inside quorva: it loads no
# project library and not the C++ library. Windows are handed to quorva-qt.
needed=$(readelf -d "$quorva" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
case " $needed " in *libquorva*) fail "quorva loads $needed" ;; esac
# (Sanitizer builds link the C++ library shared, as their runtimes need.)
if ! grep -q '^QUORVA_SANITIZE:STRING=.' "$build/CMakeCache.txt"; then
  case " $needed " in *libstdc++* | *libgcc_s*) fail "quorva loads $needed" ;; esac
fi
qt=$(find "$usr/lib" -path '*/quorva/quorva-qt')
[ -n "$qt" ] && [ -x "$qt" ] || fail "quorva-qt is not in lib/.../quorva"

# Every run path is relative to the file itself, and none, installed or in the
# build tree, holds an empty entry (the loader reads it as the working folder).
for f in "$quorva" "$qt" "$usr"/lib/*quorva*/*.so "$usr"/lib/*/quorva/*.so "$build"/quorva \
  "$build"/quorva-qt "$build"/*.so; do
  [ -f "$f" ] || continue
  rp=$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  case $rp in
    '' | \$ORIGIN*) ;;
    *) fail "${f#"$root"} has the run path $rp" ;;
  esac
  case ":$rp:" in
    *::*) [ -z "$rp" ] || fail "${f#"$root"} has an empty entry in its run path $rp" ;;
  esac
  [[ $rp != *"$build"* ]] || fail "${f#"$root"} refers to the build tree"
done

# The installed program runs from another folder with a fresh configuration.
export QUORVA_CONFIG_DIR=$work/config QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$work/elsewhere" "$QUORVA_CONFIG_DIR"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$work/elsewhere"
printf 'one\ntwo\n' >a.txt
printf 'one\nTWO\n' >b.txt
cp a.txt c.txt
version=$("$quorva" --version) || fail "quorva --version"
grep -q "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" <<<"$version" ||
  fail "quorva --version says: $version"
"$quorva" --quick a.txt c.txt >/dev/null || fail "quorva --quick of equal files"
set +e
"$quorva" --quick a.txt b.txt >/dev/null
code=$?
set -e
[ "$code" = 1 ] || fail "quorva --quick of different files exited $code, not 1"
# --pdf draws with the window library: it must be found at its installed place.
"$quorva" --report=differences a.txt b.txt --pdf=out.pdf >/dev/null 2>"$work/pdf.err" || true
[ -s out.pdf ] || { cat "$work/pdf.err"; fail "the installed window library did not draw the report"; }
# A window opens and stays until it is ended.
set +e
timeout 3 "$quorva" a.txt b.txt >"$work/window.log" 2>&1
code=$?
set -e
[ "$code" = 124 ] || { cat "$work/window.log"; fail "the window ended with $code at once"; }

# quorva alone still runs its commands; what needs a window says it cannot
# start the program it hands that to.
mkdir "$work/alone"
cp "$quorva" "$work/alone/quorva"
"$work/alone/quorva" --quick a.txt c.txt >/dev/null || fail "quorva alone: --quick"
for args in "a.txt b.txt" "--report=differences a.txt b.txt --pdf=alone.pdf"; do
  set +e
  # shellcheck disable=SC2086
  "$work/alone/quorva" $args >"$work/alone.out" 2>"$work/alone.err"
  code=$?
  set -e
  [ "$code" = 2 ] && grep -q '^quorva: cannot start .*quorva-qt: No such file or directory$' "$work/alone.err" ||
    { cat "$work/alone.err"; fail "quorva alone with $args exited $code"; }
  [ ! -s "$work/alone.out" ] && [ ! -e alone.pdf ] || fail "quorva alone with $args wrote something"
done

# The manual page names every option that --help lists.
"$quorva" --help >"$work/help.txt"
page=$(sed 's/\\-/-/g' "$usr/share/man/man1/quorva.1")
for opt in $(grep -o -- '--[a-z][a-z-]*' "$work/help.txt" | sort -u); do
  grep -q -- "$opt" <<<"$page" || fail "the manual page does not mention $opt"
done
if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$usr/share/man/man1/quorva.1" 2>&1)
  [ -z "$warnings" ] || fail "groff: $warnings"
fi

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$usr/share/applications/quorva.desktop" || fail "desktop-file-validate"
else
  echo "desktop-file-validate is missing (desktop-file-utils); not checked"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$usr/share/metainfo/io.github.quorva.Compare.metainfo.xml" ||
    fail "appstreamcli validate"
else
  echo "appstreamcli is missing (appstream); not checked"
fi
echo "installed program ($mode) works"
