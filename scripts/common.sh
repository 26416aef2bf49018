# Shared by scripts/run and scripts/test: installs what is missing, then configures and builds.
# shellcheck shell=bash
set -euo pipefail

SULCARA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${SULCARA_BUILD_DIR:-$SULCARA_ROOT/build}"
JOBS="${SULCARA_JOBS:-$(nproc)}"

sulcara_deps() {
  bash "$SULCARA_ROOT/scripts/deps.sh"
}

# sulcara_build DIR [extra cmake arguments...]
sulcara_build() {
  local dir="$1"; shift
  cmake -S "$SULCARA_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}
