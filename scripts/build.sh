#!/usr/bin/env bash
# Configures and builds into ./build (program files in build/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache keeps rebuilds of a fresh clone short; paths below the clone's parent
# are hashed relative to it so clones in other folders share the cache.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}"
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build build --parallel "$(nproc)"
