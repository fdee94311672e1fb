# Sourced by the build scripts (expects $here, the top of the checkout): the compiler cache,
# ccache, kept outside the checkout (as the Windows sysroot is) so that a fresh clone on the
# same machine compiles only what changed. Sets velmor_cache_args to the CMake arguments
# that use it; none when ccache is missing or its folder cannot be made.
export CCACHE_DIR=${CCACHE_DIR:-/var/cache/velmor/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
# Paths below the checkout are hashed relative to it, and the build folder's path is left
# out, so that clones at other paths share the entries.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$here}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
velmor_cache_args=()
if command -v ccache >/dev/null 2>&1 && mkdir -p "$CCACHE_DIR" 2>/dev/null && [ -w "$CCACHE_DIR" ]; then
  velmor_cache_args=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
