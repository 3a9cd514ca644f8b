# Sourced by scripts/test, scripts/run and scripts/fuzz: makes sure the
# Debian packages the build needs are installed. As root it installs what is
# missing with apt-get; otherwise it prints the exact apt-get line and stops.
KIT_PACKAGES="cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev \
libcli11-dev nlohmann-json3-dev libpugixml-dev libncurses-dev libssl-dev"

kit_missing_packages() {
  local missing="" p
  for p in $KIT_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  echo "$missing"
}

kit_ensure_packages() {
  local missing
  missing=$(kit_missing_packages)
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are missing:$missing" >&2
    echo "Install them with:" >&2
    echo "  sudo apt-get install -y$missing" >&2
    exit 1
  fi
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing
}
