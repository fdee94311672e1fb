# Shared by the Windows scripts (sourced): the cross build's configuration and the Wine
# prefix the programs run in. Expects $here (the top of the checkout).

# shellcheck source=../compiler-cache.sh
. "$(dirname "${BASH_SOURCE[0]}")/../compiler-cache.sh"

velmor_wine=/usr/lib/wine/wine64
velmor_wineserver=/usr/lib/wine/wineserver

# win_configure BUILD_DIR: configures the Windows build of the tree on the dependency sysroot
# (built once and cached outside the checkout), through the compiler cache; a warning fails
# the build, as on Linux.
velmor_win_configure() {
  local build=$1 sysroot
  sysroot=$("$here/scripts/windows/sysroot.sh" | tail -n1)
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/WindowsToolchain.cmake" \
    -DVELMOR_WIN_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=Release -DVELMOR_WERROR=ON "${velmor_cache_args[@]}" >/dev/null
}

# win_prefix DIR: uses the Wine prefix DIR, made once: Wine's files are not shared with any
# other run, "宋体" (the layouts' font) is mapped to a CJK face Wine can draw and the dialogs'
# face falls back to it.
velmor_win_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/.velmor-ready" ]; then
    rm -rf "$WINEPREFIX"
    "$velmor_wine" wineboot --init >/dev/null 2>&1
    "$velmor_wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 宋体 /t REG_SZ /d "Noto Sans CJK SC" /f >/dev/null 2>&1
    "$velmor_wineserver" -w
    touch "$WINEPREFIX/.velmor-ready"
  fi
  # The system's own dialogs (message boxes) draw with Tahoma: Chinese text falls back to the
  # CJK face, as Windows' font linking does.
  if [ ! -f "$WINEPREFIX/.velmor-fontlink" ]; then
    "$velmor_wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Tahoma \
      /t REG_MULTI_SZ /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK SC' /f >/dev/null 2>&1
    "$velmor_wineserver" -w
    touch "$WINEPREFIX/.velmor-fontlink"
  fi
}
