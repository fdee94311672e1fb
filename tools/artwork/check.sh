#!/usr/bin/env bash
# Checks the resources under res/: every image has the pixel size and frame
# count that the skins cut it by and is an 8-bit RGBA PNG, every file of
# velmor.qrc exists, every resource file is listed there, every XML document
# is well formed (when xmllint is installed), and text drawn on a picture keeps
# a contrast of at least 3:1 against it in every state (needs ImageMagick).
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
system/sys_icon_info.png        32    32    1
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

# ---------------------------------------------------------------- text contrast
# Pictures that carry text, each state frame composed over the window background where
# the layout puts the control (the background stretched to the window, as the root skin
# is), then measured in the box where the text is drawn. The WCAG ratio of the text
# colour against the lightest and the darkest pixel there must be 3 or more.
#
# picture frames state(s) text-colour background window(WxH) control(X,Y,W,H) text-box(X,Y,W,H)
# - login button "onlogin" (colorText "#A79BB8" in every state, disabled included)
# - node button "selectnode": the name "node_name" ("#D8D8D8") from 58 to 185 of its 200
# - checked item of a tab-type row ("#D8D8D8"; the unchecked items' "#D8D8D844" is a
#   deliberately faint colour of the layout, not a colour of the picture)
# - OK button of the message box ("#385e8b") on its white body
contrast_table='
img/btn-border.png       4 0,1,2,3 #A79BB8 img/bg-user.png         414x536 40,262,333,47 30,10,273,27
img/btn-selection.png    4 0,1,2,3 #D8D8D8 img/bg-user.png         414x736 107,525,200,45 58,11,127,22
img/tyte_selection.png   3 2       #D8D8D8 img/bg-user.png         414x736 9,595,198,37 45,6,108,25
system/sys_btn_normal.png 4 0,1,2  #385e8b -                       300x132 100,90,100,30 8,4,84,22
'

IM=${IM:-}
if [ -z "$IM" ]; then
    for c in convert-im6.q16 /usr/bin/convert-im6.q16 magick convert; do
        if command -v "$c" >/dev/null 2>&1; then IM=$(command -v "$c"); break; fi
    done
fi

# Relative luminance of an sRGB colour "#rrggbb".
luminance() {
    awk -v hex="${1#\#}" 'function lin(c) { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
        function h(s,   i, v) { v = 0; for (i = 1; i <= 2; i++) v = v * 16 + index("0123456789abcdef", tolower(substr(s, i, 1))) - 1; return v }
        BEGIN { printf "%.6f", 0.2126 * lin(h(substr(hex, 1, 2))) + 0.7152 * lin(h(substr(hex, 3, 2))) + 0.0722 * lin(h(substr(hex, 5, 2))) }'
}
# The smaller WCAG contrast ratio of luminance T against luminances A and B.
ratio() {
    awk -v t="$1" -v a="$2" -v b="$3" 'function r(x, y) { return x > y ? (x + 0.05) / (y + 0.05) : (y + 0.05) / (x + 0.05) }
        BEGIN { p = r(t, a); q = r(t, b); printf "%.2f", p < q ? p : q }'
}

if [ -z "$IM" ]; then
    echo "check.sh: ImageMagick not found; text contrast not checked" >&2
else
    ctmp=$(mktemp -d)
    trap 'rm -rf "$ctmp"' EXIT
    while read -r file frames states colour bg win ctl box; do
        [ -n "$file" ] || continue
        IFS=, read -r cx cy cw ch <<< "$ctl"
        IFS=, read -r bx by bw bh <<< "$box"
        if [ ! -f "$res/$file" ]; then fail "$file: missing (contrast)"; continue; fi
        # What lies behind the control: the window background, or white for the box.
        if [ "$bg" = - ]; then
            "$IM" -size "${cw}x${ch}" xc:white "PNG32:$ctmp/under.png"
        else
            "$IM" "$res/$bg" -resize "${win}!" -crop "${cw}x${ch}+${cx}+${cy}" +repage "PNG32:$ctmp/under.png"
        fi
        pw=$(( $(be "$res/$file" 16 4) / frames )); ph=$(be "$res/$file" 20 4)
        lt=$(luminance "$colour")
        for i in ${states//,/ }; do
            # Linear light, then Rec. 709 luminance of each pixel of the text box.
            read -r lo hi < <("$IM" "$ctmp/under.png" \
                \( "$res/$file" -crop "${pw}x${ph}+$((i * pw))+0" +repage -resize "${cw}x${ch}!" \) \
                -compose Over -composite -crop "${bw}x${bh}+${bx}+${by}" +repage \
                -colorspace RGB -fx '0.2126*r+0.7152*g+0.0722*b' \
                -format '%[fx:minima] %[fx:maxima]\n' info:)
            r=$(ratio "$lt" "$lo" "$hi")
            if awk -v r="$r" 'BEGIN { exit !(r >= 3) }'; then
                ok
            else
                fail "$file frame $i: text $colour has contrast $r:1 (below 3:1)"
            fi
        done
    done <<< "$contrast_table"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
