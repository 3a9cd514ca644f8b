# Sourced by scripts/test and scripts/run: makes sure the Debian packages the
# build needs are installed. As root it installs what is missing with apt-get;
# otherwise it prints the exact apt-get line and stops.
KIT_PACKAGES="cmake ninja-build g++ clang libgtest-dev libgmock-dev libbenchmark-dev \
libcli11-dev nlohmann-json3-dev libpugixml-dev libncurses-dev libssl-dev libpng-dev \
chromium fonts-dejavu-core"
# Of these, the ones only the browser tests use: without them the build and
# every other test still run (those tests skip, saying why), so a user who
# cannot install them is told and goes on.
KIT_OPTIONAL_PACKAGES="chromium fonts-dejavu-core"

kit_missing_packages() {
  local missing="" p
  for p in $KIT_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  echo "$missing"
}

kit_ensure_packages() {
  local missing needed="" p
  missing=$(kit_missing_packages)
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    for p in $missing; do
      case " $KIT_OPTIONAL_PACKAGES " in *" $p "*) ;; *) needed="$needed $p" ;; esac
    done
    if [ -z "$needed" ]; then
      echo "Not installed:$missing; the tests that open the HTML pictures in a browser will be skipped." >&2
      echo "To run them:  sudo apt-get install -y$missing" >&2
      return 0
    fi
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
