#!/usr/bin/env bash
# Fails when the program's code outside platform/ names a file or reads the environment
# through the C or C++ library: on Windows a narrow path or value passes through the system's
# code page there, which cannot name every folder a user may have (a Chinese user name, a
# Chinese program folder). Files go through platform/File.h and platform/FileSystem.h, the
# environment through platform/SystemInit.h; Qt's own file classes take UTF-16 and are fine.
# usage: narrow-paths.sh [TOP_OF_THE_CHECKOUT]
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$top"
pattern='<fstream>|<filesystem>|std::(basic_|w)?(i|o)?fstream|std::filebuf|std::filesystem|\b_?w?fopen(_s)?\b|\bfreopen\b|\b_?w?getenv\b|\bstd::(remove|rename)\(|(^|[^A-Za-z_0-9])::(remove|rename|open|stat)\(|\b_w?(open|stat)\b|YAML::LoadFile|CreateFileA|\bLoadLibraryA?\('
found=$(grep -rnE --include='*.cpp' --include='*.h' "$pattern" app core service ui main.cpp || true)
if [ -n "$found" ]; then
  echo "files or environment reached with narrow text outside platform/ (use the platform layer):" >&2
  echo "$found" >&2
  exit 1
fi
echo "no narrow path or environment access outside platform/"
