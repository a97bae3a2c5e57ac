# Shared by run.sh and test.sh: installs the Debian packages the game needs
# (only when some are missing) and configures and builds the game.
SKELVARN_PACKAGES="build-essential cmake pkg-config
  libsdl1.2-dev libgl-dev libglu1-mesa-dev libglew-dev libgl1-mesa-dri
  libdevil-dev libassimp-dev libbullet-dev
  libopenal-dev libalut-dev libvorbis-dev
  libfreetype-dev fonts-dejavu-core
  libgtest-dev libbenchmark-dev clang xvfb xdotool x11-utils x11-apps imagemagick libx11-dev"

skelvarn_install() {
  local missing=""
  for p in $SKELVARN_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  echo "Installing:$missing"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
}

# skelvarn_build BUILD_DIR [cmake options...]: everything, tests and benchmarks included.
skelvarn_build() {
  local dir="$1"; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}

# skelvarn_build_game BUILD_DIR [native build tool options...]: only what the game
# needs to run, the executable and the data makedata writes.
skelvarn_build_game() {
  local dir="$1"; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" -j"$(nproc)" --target skelvarn -- "$@"
}
