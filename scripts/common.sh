# Shared by scripts/run and scripts/test: installs what is missing (as root,
# Debian 12) and builds. Sourced, not run.
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

PACKAGES=(
  g++ cmake make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libeigen3-dev
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins libqcustomplot-dev libqcustomplot2.1-qt6
  xvfb xauth x11-utils libx11-dev fonts-dejavu-core locales
  qt6-translations-l10n
  poppler-utils
)

install_missing_packages() {
  local missing=()
  for p in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Instaluję brakujące pakiety: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
      echo "Brak uprawnień roota do instalacji pakietów: ${missing[*]}" >&2
      exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  # The tests check that number text ignores a decimal-comma locale.
  if ! locale -a 2>/dev/null | grep -qi '^pl_PL\.utf-\?8$'; then
    if [ "$(id -u)" -eq 0 ]; then
      sed -i 's/^# *pl_PL.UTF-8 UTF-8/pl_PL.UTF-8 UTF-8/' /etc/locale.gen
      grep -q '^pl_PL.UTF-8 UTF-8' /etc/locale.gen || echo 'pl_PL.UTF-8 UTF-8' >> /etc/locale.gen
      locale-gen >/dev/null
    fi
  fi
}

# Every option a build relies on, set on every configure: a build folder
# configured earlier by another script (tests off, sanitizers on) must not
# leak its choices into this one. -O2 without debug info: the tests and the
# program need no debugger symbols, and they cost a third of the build time.
BUILD_OPTIONS=(
  -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
  -DREGSIM_BUILD_APP=ON
  -DREGSIM_SANITIZE=OFF
  -DREGSIM_FUZZ=OFF
  -DREGSIM_SCRIPT_CHECKS=OFF
)

# build_regsim BUILD_DIR [cmake options...]; later options win.
build_regsim() {
  local dir="$1"
  shift
  cmake -S "$REPO_ROOT" -B "$dir" "${BUILD_OPTIONS[@]}" "$@"
  cmake --build "$dir" -j "$(nproc)"
}
