#!/usr/bin/env bash
# Makes the folder that runs on a clean 64-bit Windows from a Windows build, and a zip of it
# beside it (OUT_DIR.zip): velmor.exe, the Qt DLLs, the window system's platform plugin and
# an Assets folder for the core. The stand-in core of the tests is not shipped: the user
# places a real core of the Clash family there as Assets\syscode.exe. Then checks that every
# program and DLL in the folder imports only DLLs of Windows itself or DLLs in the folder.
# Usage: package.sh [BUILD_DIR [OUT_DIR]]   (defaults: build-win, BUILD_DIR/release/velmor)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build-win}
out=${2:-$build/release/velmor}
bin=$build/bin

rm -rf "$out"
mkdir -p "$out/platforms" "$out/Assets"
out=$(cd "$out" && pwd)
cp "$bin/velmor.exe" "$bin/Qt6Core.dll" "$bin/Qt6Gui.dll" "$bin/Qt6Widgets.dll" "$out/"
cp "$bin/platforms/qwindows.dll" "$out/platforms/"

# DLLs every 64-bit Windows 10 or later has in its system folder.
system_dlls=" advapi32.dll authz.dll bcrypt.dll cfgmgr32.dll comctl32.dll comdlg32.dll crypt32.dll
  cryptui.dll d3d11.dll d3d12.dll d3d9.dll dwmapi.dll dwrite.dll dxgi.dll gdi32.dll imm32.dll
  iphlpapi.dll kernel32.dll mpr.dll msvcrt.dll netapi32.dll normaliz.dll ntdll.dll ole32.dll
  oleaut32.dll rpcrt4.dll secur32.dll setupapi.dll shcore.dll shell32.dll shlwapi.dll
  user32.dll userenv.dll uxtheme.dll version.dll winhttp.dll wininet.dll winmm.dll
  winspool.drv ws2_32.dll wtsapi32.dll "
# One blank between names, so each is matched as " name ".
system_dlls=" $(echo $system_dlls) "

status=0
while IFS= read -r -d '' file; do
  # A plugin is loaded into velmor.exe, so its DLLs are looked up beside the program.
  while read -r dll; do
    lower=$(echo "$dll" | tr '[:upper:]' '[:lower:]')
    case "$system_dlls" in *" $lower "*) continue ;; esac
    case "$lower" in api-ms-win-*) continue ;; esac
    if [ ! -f "$out/$dll" ]; then
      echo "velmor windows package: ${file#"$out"/} imports $dll, which is neither a system DLL nor in the folder" >&2
      status=1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
done < <(find "$out" -type f \( -name '*.exe' -o -name '*.dll' \) -print0)

[ "$status" -eq 0 ] || exit "$status"
rm -f "$out.zip"
(cd "$(dirname "$out")" && zip -qr "$out.zip" "$(basename "$out")")
echo "$out"
