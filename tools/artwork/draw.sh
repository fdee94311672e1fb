#!/usr/bin/env bash
# Draws every PNG of res/ (the program's images, its icon and our own system
# skins) with ImageMagick 6. The output is byte-for-byte the same on every run
# with the same ImageMagick: no text is drawn (so no font enters the picture),
# metadata and time chunks are left out, and every file is written as 8-bit RGBA.
#
# Usage: tools/artwork/draw.sh [RES_DIR]   (default: the res/ folder of this tree)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
res=${1:-$here/../../res}
mkdir -p "$res/img" "$res/icon" "$res/system"
res=$(cd "$res" && pwd)

# Prefer Debian's real binary by its own name: a plain "convert" early on PATH
# may be a wrapper.
IM=${IM:-}
if [ -z "$IM" ]; then
    for c in convert-im6.q16 /usr/bin/convert-im6.q16 magick convert; do
        if command -v "$c" >/dev/null 2>&1; then IM=$(command -v "$c"); break; fi
    done
fi
[ -n "$IM" ] || { echo "draw.sh: ImageMagick (convert) not found" >&2; exit 1; }

# One thread: the same pixels whatever the machine.
export MAGICK_THREAD_LIMIT=1
export MAGICK_OCL_DEVICE=OFF

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Final write: no metadata, no date/time chunks, always 8-bit RGBA.
OUT_OPTS=(-strip -define png:exclude-chunks=date,time,tEXt,zTXt,iTXt
          -define png:color-type=6 -define png:bit-depth=8)
save() { # save SRC DEST
    "$IM" "$1" "${OUT_OPTS[@]}" "PNG32:$2"
}

# Small pictures are drawn at 4x and scaled down, which keeps the thin strokes smooth.
SS=4

# canvas W H MVG [SCALE] prints the path of a transparent W x H picture with the
# MVG drawn on it. With SCALE the MVG is drawn on a SCALE-times larger canvas
# (its coordinates already multiplied, see s below) and scaled down.
# Colours inside MVG are quoted: an unquoted "#" starts an MVG comment.
canvas() { # canvas W H MVG [scale]
    local w=$1 h=$2 mvg=$3 s=${4:-1}
    # Called in command substitutions, so a counter would not survive: mktemp names it.
    local f
    f=$(mktemp "$tmp/fXXXXXX.png")
    if [ "$s" = 1 ]; then
        "$IM" -size "${w}x${h}" xc:none -draw "$mvg" "PNG32:$f"
    else
        "$IM" -size "$((w * s))x$((h * s))" xc:none -draw "$mvg" \
            -filter Triangle -resize "${w}x${h}!" "PNG32:$f"
    fi
    echo "$f"
}

faded() { # faded FRAME FACTOR prints a copy of FRAME with its opacity scaled
    local f
    f=$(mktemp "$tmp/dXXXXXX.png")
    "$IM" "$1" -channel A -evaluate multiply "$2" +channel "PNG32:$f"
    echo "$f"
}

row() { # row DEST frame... : frames side by side
    local dest=$1; shift
    "$IM" "$@" -background none +append "PNG32:$tmp/row.png"
    save "$tmp/row.png" "$dest"
}

# Scale helper for supersampled MVG: s N -> N*SS (N may be a decimal).
s() { awk -v v="$1" -v k="$SS" 'BEGIN { printf "%g", v * k }'; }

# ---------------------------------------------------------------- palette
BLUE_TOP='#2f74d0'
BLUE_BOTTOM='#0d2a5c'
ACCENT='#3d8bfd'
ACCENT_HOVER='#5a9dff'
ACCENT_PUSH='#2a6fdb'
ACCENT_DEEP='#2563c9'   # under light text: contrast of "#D8D8D8" on it above 3:1

# ---------------------------------------------------------------- backgrounds
# bg: vertical blue gradient with two faint circles for depth.
background() { # background DEST variant
    local dest=$1 variant=$2 deco
    case $variant in
        user)  deco="fill 'rgba(255,255,255,0.05)' circle 360,90 360,250 circle 40,640 40,790" ;;
        login) deco="fill 'rgba(255,255,255,0.05)' circle 60,120 60,300 circle 380,600 380,760" ;;
        home)  deco="fill 'rgba(255,255,255,0.04)' circle 207,-120 207,260" ;;
    esac
    "$IM" -size 414x736 "gradient:${BLUE_TOP}-${BLUE_BOTTOM}" -alpha set \
        -draw "$deco" "PNG32:$tmp/bg.png"
    save "$tmp/bg.png" "$dest"
}
background "$res/img/bg-user.png" user
background "$res/img/bg-login_png.png" login
background "$res/img/bg-home_png.png" home

# ---------------------------------------------------------------- separator line
"$IM" -size 333x1 xc:'rgba(255,255,255,0.35)' "PNG32:$tmp/line.png"
save "$tmp/line.png" "$res/img/line-2.png"

# ---------------------------------------------------------------- login button 4 x 333x47
# The button's text ("#A79BB8", the same in every state) stays readable only on a fill
# darker than the background behind it: the states darken by degrees instead of
# whitening, and the pressed one is the darkest.
BTN_SHADE='6,18,48'
btn_border() { # fill stroke
    canvas 333 47 "fill '$1' stroke '$2' stroke-width $(s 1.5) roundrectangle $(s 1),$(s 1) $(s 331),$(s 45) $(s 22),$(s 22)" $SS
}
row "$res/img/btn-border.png" \
    "$(btn_border "rgba(${BTN_SHADE},0.38)" 'rgba(255,255,255,0.80)')" \
    "$(btn_border "rgba(${BTN_SHADE},0.26)" 'rgba(255,255,255,1.00)')" \
    "$(btn_border "rgba(${BTN_SHADE},0.60)" 'rgba(255,255,255,0.95)')" \
    "$(btn_border "rgba(${BTN_SHADE},0.30)" 'rgba(255,255,255,0.30)')"

# ---------------------------------------------------------------- field icons
# user 24x24: head and shoulders
f=$(canvas 24 24 "fill 'rgba(255,255,255,0.9)' stroke none
    circle $(s 12),$(s 8) $(s 12),$(s 12.5)
    ellipse $(s 12),$(s 23) $(s 8.5),$(s 8) 180,360" $SS)
save "$f" "$res/img/user.png"

# password 19x24: padlock
f=$(canvas 19 24 "fill none stroke 'rgba(255,255,255,0.9)' stroke-width $(s 2.2)
    ellipse $(s 9.5),$(s 10) $(s 5),$(s 5.5) 180,360
    line $(s 4.5),$(s 10) $(s 4.5),$(s 11)
    line $(s 14.5),$(s 10) $(s 14.5),$(s 11)
    stroke none fill 'rgba(255,255,255,0.9)'
    roundrectangle $(s 2),$(s 11) $(s 17),$(s 23) $(s 2),$(s 2)
    fill '${BLUE_BOTTOM}'
    circle $(s 9.5),$(s 15.5) $(s 9.5),$(s 17.2)
    rectangle $(s 8.8),$(s 16) $(s 10.2),$(s 20)" $SS)
save "$f" "$res/img/password.png"

# ---------------------------------------------------------------- tab-type item 3 x 114x37
tyte() { # fill
    canvas 114 37 "fill '$1' stroke none roundrectangle $(s 2),$(s 3) $(s 111),$(s 33) $(s 6),$(s 6)" $SS
}
row "$res/img/tyte_selection.png" \
    "$(tyte 'rgba(255,255,255,0.06)')" \
    "$(tyte 'rgba(255,255,255,0.16)')" \
    "$(tyte "$ACCENT_DEEP")"

# ---------------------------------------------------------------- connect switch 4 x 200x200
POWER='stroke-linecap round fill none'
power_glyph() { # stroke colour
    echo "$POWER stroke '$1' stroke-width 11
          ellipse 100,104 36,36 -55,235
          line 100,58 100,100"
}
switch_off() { # fill ring glyph
    canvas 200 200 "fill '$1' stroke '$2' stroke-width 4 circle 100,100 100,22
        $(power_glyph "$3")"
}
switch_on() { # fill glow glyph
    canvas 200 200 "fill '$2' stroke none circle 100,100 100,6
        fill '$1' stroke 'rgba(255,255,255,0.9)' stroke-width 4 circle 100,100 100,22
        $(power_glyph "$3")"
}
row "$res/img/btn-switch-off.png" \
    "$(switch_off 'rgba(255,255,255,0.10)' 'rgba(255,255,255,0.60)' '#d8d8d8')" \
    "$(switch_off 'rgba(255,255,255,0.18)' 'rgba(255,255,255,0.85)' '#ffffff')" \
    "$(switch_off 'rgba(255,255,255,0.28)' 'rgba(255,255,255,0.95)' '#ffffff')" \
    "$(faded "$(switch_off 'rgba(255,255,255,0.10)' 'rgba(255,255,255,0.60)' '#d8d8d8')" 0.4)"
row "$res/img/btn-switch-on.png" \
    "$(switch_on "$ACCENT"       'rgba(93,163,255,0.30)' '#ffffff')" \
    "$(switch_on "$ACCENT_HOVER" 'rgba(93,163,255,0.40)' '#ffffff')" \
    "$(switch_on "$ACCENT_PUSH"  'rgba(93,163,255,0.45)' '#ffffff')" \
    "$(faded "$(switch_on "$ACCENT" 'rgba(93,163,255,0.30)' '#ffffff')" 0.4)"

# ---------------------------------------------------------------- node chooser icon 43x23: globe on a card
f=$(canvas 43 23 "fill '#ffffff' stroke none roundrectangle $(s 0.5),$(s 0.5) $(s 42.5),$(s 22.5) $(s 3),$(s 3)
    fill none stroke '${ACCENT_PUSH}' stroke-width $(s 1.6)
    circle $(s 21.5),$(s 11.5) $(s 21.5),$(s 3.5)
    ellipse $(s 21.5),$(s 11.5) $(s 3.5),$(s 8) 0,360
    line $(s 13.5),$(s 11.5) $(s 29.5),$(s 11.5)" $SS)
save "$f" "$res/img/default.png"

# ---------------------------------------------------------------- node chooser frame 4 x 220x59
# Drawn into the 200 x 45 node button; the node name may run to 15 pixels before its right
# edge (the layout's last slot), so the chevron sits in those last pixels (205-211 of 220).
selection() { # fill stroke chevron
    canvas 220 59 "fill '$1' stroke '$2' stroke-width $(s 1.5)
        roundrectangle $(s 1),$(s 1) $(s 219),$(s 58) $(s 28),$(s 28)
        fill none stroke '$3' stroke-width $(s 2.5) stroke-linecap round stroke-linejoin round
        polyline $(s 205),$(s 23) $(s 211),$(s 29.5) $(s 205),$(s 36)" $SS
}
row "$res/img/btn-selection.png" \
    "$(selection 'rgba(255,255,255,0.12)' 'rgba(255,255,255,0.45)' '#d8d8d8')" \
    "$(selection 'rgba(255,255,255,0.20)' 'rgba(255,255,255,0.70)' '#ffffff')" \
    "$(selection 'rgba(255,255,255,0.24)' 'rgba(255,255,255,0.85)' '#ffffff')" \
    "$(selection 'rgba(255,255,255,0.06)' 'rgba(255,255,255,0.20)' 'rgba(216,216,216,0.35)')"

# ---------------------------------------------------------------- back button 4 x 37x37
back() { # fill chevron
    canvas 37 37 "fill '$1' stroke none circle $(s 18.5),$(s 18.5) $(s 18.5),$(s 1.5)
        fill none stroke '$2' stroke-width $(s 3) stroke-linecap round stroke-linejoin round
        polyline $(s 21.5),$(s 11) $(s 14),$(s 18.5) $(s 21.5),$(s 26)" $SS
}
row "$res/img/btn-back.png" \
    "$(back 'rgba(255,255,255,0.10)' '#ffffff')" \
    "$(back 'rgba(255,255,255,0.22)' '#ffffff')" \
    "$(back 'rgba(255,255,255,0.32)' '#ffffff')" \
    "$(back 'rgba(255,255,255,0.05)' 'rgba(255,255,255,0.35)')"

# ---------------------------------------------------------------- refresh button 4 x 34x24
refresh() { # back glyph
    canvas 34 24 "fill '$1' stroke none roundrectangle $(s 4),$(s 0.5) $(s 29.5),$(s 23.5) $(s 5),$(s 5)
        fill none stroke '$2' stroke-width $(s 2) stroke-linecap round
        ellipse $(s 17),$(s 12) $(s 6.5),$(s 6.5) -30,260
        stroke none fill '$2'
        polygon $(s 20.2),$(s 2.6) $(s 25.6),$(s 8.2) $(s 18.6),$(s 9.6)" $SS
}
row "$res/img/imgress.png" \
    "$(refresh 'rgba(255,255,255,0.00)' 'rgba(255,255,255,0.85)')" \
    "$(refresh 'rgba(255,255,255,0.15)' '#ffffff')" \
    "$(refresh 'rgba(255,255,255,0.28)' '#ffffff')" \
    "$(refresh 'rgba(255,255,255,0.00)' 'rgba(255,255,255,0.30)')"

# ---------------------------------------------------------------- vertical scroll bar 30x60
# Three state columns of 10x60 (normal, hover, pushed); in each column the upper
# half (rows 0-29) is the thumb and the lower half (rows 30-59) the rail.
vscroll() { # thumb rail
    canvas 10 60 "stroke none fill '$1' roundrectangle $(s 2),$(s 1) $(s 8),$(s 29) $(s 3),$(s 3)
        fill '$2' roundrectangle $(s 3.5),$(s 31) $(s 6.5),$(s 59) $(s 1.5),$(s 1.5)" $SS
}
row "$res/img/id_def_vscroll.png" \
    "$(vscroll 'rgba(255,255,255,0.40)' 'rgba(255,255,255,0.08)')" \
    "$(vscroll 'rgba(255,255,255,0.60)' 'rgba(255,255,255,0.12)')" \
    "$(vscroll 'rgba(255,255,255,0.80)' 'rgba(255,255,255,0.16)')"

# ---------------------------------------------------------------- logo icon 256x256
"$IM" -size 256x256 "gradient:#4a90e8-#1a4a9c" -alpha set "PNG32:$tmp/logo-grad.png"
"$IM" -size 256x256 xc:none -fill white -draw "roundrectangle 8,8 247,247 52,52" "PNG32:$tmp/logo-mask.png"
"$IM" "$tmp/logo-grad.png" "$tmp/logo-mask.png" -compose DstIn -composite \
    -fill none -stroke white -strokewidth 28 \
    -draw "stroke-linecap round stroke-linejoin round polyline 70,78 128,182 186,78" \
    -stroke none -fill 'rgba(255,255,255,0.35)' -draw "circle 128,60 128,74" \
    "PNG32:$tmp/logo.png"
save "$tmp/logo.png" "$res/icon/icon_logo.png"

# ---------------------------------------------------------------- system: close button 4 x 45x30
close_btn() { # back cross
    canvas 45 30 "fill '$1' stroke none rectangle 0,0 $(s 45),$(s 30)
        fill none stroke '$2' stroke-width $(s 1.6) stroke-linecap round
        line $(s 17.5),$(s 10) $(s 27.5),$(s 20)
        line $(s 27.5),$(s 10) $(s 17.5),$(s 20)" $SS
}
row "$res/system/sys_btn_close.png" \
    "$(close_btn 'rgba(0,0,0,0)' 'rgba(255,255,255,0.85)')" \
    "$(close_btn '#e81123' '#ffffff')" \
    "$(close_btn '#b50f1c' '#ffffff')" \
    "$(close_btn 'rgba(0,0,0,0)' 'rgba(255,255,255,0.30)')"

# ---------------------------------------------------------------- system: message box background 32x40
# A nine-patch: a blue 30-pixel caption band (the white close button sits on it),
# a white body and a darker blue border.
f=$(canvas 32 40 "stroke none fill '#2a5fa8' roundrectangle 0,0 $(s 32),$(s 40) $(s 3),$(s 3)
    fill '#ffffff' roundrectangle $(s 1),$(s 1) $(s 31),$(s 39) $(s 2.5),$(s 2.5)
    fill '${BLUE_TOP}' roundrectangle $(s 1),$(s 1) $(s 31),$(s 30) $(s 2.5),$(s 2.5)
    fill '${BLUE_TOP}' rectangle $(s 1),$(s 5) $(s 31),$(s 30)" $SS)
save "$f" "$res/system/sys_wnd_bkgnd.png"

# ---------------------------------------------------------------- system: push button 4 x 40x26
push_btn() { # fill border
    canvas 40 26 "fill '$1' stroke '$2' stroke-width $(s 1) roundrectangle $(s 0.5),$(s 0.5) $(s 39.5),$(s 25.5) $(s 3),$(s 3)" $SS
}
row "$res/system/sys_btn_normal.png" \
    "$(push_btn '#f7f9fc' '#9db4d3')" \
    "$(push_btn '#e3eefc' '#5b8fd6')" \
    "$(push_btn '#cfe0f7' '#3d74c4')" \
    "$(push_btn '#f4f4f4' '#c8c8c8')"

# ---------------------------------------------------------------- system: information icon 32x32
# A blue disc with a white "i" drawn as a dot and a stem.
f=$(canvas 32 32 "stroke none fill '#2a6fd1' circle $(s 16),$(s 16) $(s 16),$(s 1)
    fill '#ffffff' circle $(s 16),$(s 9) $(s 16),$(s 6.8)
    fill '#ffffff' roundrectangle $(s 14),$(s 13) $(s 18),$(s 25) $(s 1),$(s 1)" $SS)
save "$f" "$res/system/sys_icon_info.png"

echo "draw.sh: images written under $res"
