#!/usr/bin/env bash
# Checks the resources under res/: every image has the pixel size and frame
# count that the skins cut it by and is an 8-bit RGBA PNG, every file of
# velmor.qrc exists, every resource file is listed there, and every XML
# document is well formed (when xmllint is installed).
#
# Usage: tools/artwork/check.sh [RES_DIR]   exit status 0 when everything holds.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
res=${1:-$here/../../res}
if ! res=$(cd "$res" 2>/dev/null && pwd); then
    echo "check.sh: no resource folder ${1:-$here/../../res}" >&2
    exit 2
fi

# file                          width height frames
table='
img/bg-user.png                 414   736   1
img/bg-login_png.png            414   736   1
img/bg-home_png.png             414   736   1
img/btn-border.png              1332  47    4
img/line-2.png                  333   1     1
img/user.png                    24    24    1
img/password.png                19    24    1
img/tyte_selection.png          342   37    3
img/btn-switch-off.png          800   200   4
img/btn-switch-on.png           800   200   4
img/default.png                 43    23    1
img/btn-selection.png           880   59    4
img/btn-back.png                148   37    4
img/imgress.png                 136   24    4
img/id_def_vscroll.png          30    60    3
icon/icon_logo.png              256   256   1
system/sys_btn_close.png        180   30    4
system/sys_btn_normal.png       160   26    4
system/sys_wnd_bkgnd.png        32    40    1
'

passed=0
failed=0
ok()   { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }

# Big-endian unsigned integer of LEN bytes at OFFSET of FILE.
be() { od -An -tu1 -j "$2" -N "$3" "$1" | awk '{ for (i = 1; i <= NF; i++) v = v * 256 + $i } END { print v + 0 }'; }

while read -r file w h frames; do
    [ -n "$file" ] || continue
    path="$res/$file"
    if [ ! -f "$path" ]; then fail "$file: missing"; continue; fi
    sig=$(od -An -tx1 -N 8 "$path" | tr -d ' \n')
    if [ "$sig" != "89504e470d0a1a0a" ]; then fail "$file: not a PNG"; continue; fi
    # IHDR follows the signature: width@16, height@20, bit depth@24, colour type@25.
    aw=$(be "$path" 16 4); ah=$(be "$path" 20 4)
    depth=$(be "$path" 24 1); ctype=$(be "$path" 25 1)
    if [ "$aw" != "$w" ] || [ "$ah" != "$h" ]; then
        fail "$file: ${aw}x${ah}, expected ${w}x${h}"
    elif [ $((w % frames)) -ne 0 ]; then
        fail "$file: width $w does not split into $frames frames"
    elif [ "$depth" != 8 ] || [ "$ctype" != 6 ]; then
        fail "$file: bit depth $depth colour type $ctype, expected 8-bit RGBA (8/6)"
    else
        ok
    fi
done <<< "$table"

# The qrc and the folder agree both ways.
qrc="$res/velmor.qrc"
if [ ! -f "$qrc" ]; then
    fail "velmor.qrc: missing"
else
    listed=$(sed -n 's:.*<file[^>]*>\(.*\)</file>.*:\1:p' "$qrc" | sort)
    while read -r f; do
        [ -n "$f" ] || continue
        if [ -f "$res/$f" ]; then ok; else fail "velmor.qrc lists $f, which does not exist"; fi
    done <<< "$listed"
    while read -r f; do
        if grep -qxF "$f" <<< "$listed"; then ok; else fail "$f is not listed in velmor.qrc"; fi
    done < <(cd "$res" && find . -type f \( -name '*.png' -o -name '*.xml' \) | sed 's:^\./::' | sort)
fi

if command -v xmllint >/dev/null 2>&1; then
    while read -r f; do
        if xmllint --noout "$res/$f" 2>/dev/null; then ok; else fail "$f: not well-formed XML"; fi
    done < <(cd "$res" && find . -type f \( -name '*.xml' -o -name '*.qrc' \) | sed 's:^\./::' | sort)
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
