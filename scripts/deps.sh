# shellcheck shell=bash
# Sourced by scripts/test, scripts/run and scripts/fuzz: makes sure the
# Debian packages the build needs are installed, and takes the steps of a build (configure,
# build) so that the user sees each one: what it does and a progress count
# on standard error, its full output in a log under the build directory,
# and on a failure the tool's own error and the path of the log.
#
# As root it installs what is missing with apt-get; otherwise it prints the
# exact apt-get line and stops. KIT_SCRIPT names the script in what it says.
KIT_PACKAGES="cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev \
libcli11-dev nlohmann-json3-dev libpugixml-dev libncurses-dev libssl-dev libpng-dev libboost-context-dev"
# What only the tests that open the HTML pictures in a browser use. scripts/test
# asks for them (KIT_WITH_BROWSER=1); without them those tests skip, saying
# why, so a user who cannot install them is told and goes on.
KIT_BROWSER_PACKAGES="chromium fonts-dejavu-core"
# What only the test that runs a campaign on a Slurm cluster of its own uses
# (KIT_WITH_CLUSTER=1, asked by scripts/test); without them it skips, saying why.
KIT_CLUSTER_PACKAGES="slurm-wlm munge"
KIT_SCRIPT=${KIT_SCRIPT:-$(basename "$0")}
KIT_JOBS=${KIT_JOBS:-$(nproc)}

kit_say() { echo "$KIT_SCRIPT: $*" >&2; }

# The directory of a preset's build (CMakePresets.json) and of its logs.
kit_build_dir() {
  case "$1" in
    default) echo build ;;
    *) echo "build-$1" ;;
  esac
}
kit_log_dir() {
  local dir
  dir="$(kit_build_dir "$1")/logs"
  mkdir -p "$dir"
  echo "$dir"
}

# Says that a step failed: the end of its log (or what filter picks out of
# it) and where the whole log is; then stops the script.
kit_failed() {
  local what=$1 log=$2 shown=${3:-}
  kit_say "$what failed:"
  if [ -n "$shown" ]; then
    printf '%s\n' "$shown" >&2
  else
    tail -n 40 "$log" >&2
  fi
  kit_say "the full log: $log"
  exit 1
}

kit_missing_packages() {
  local missing="" p wanted=$KIT_PACKAGES
  [ "${KIT_WITH_BROWSER:-0}" = 1 ] && wanted="$wanted $KIT_BROWSER_PACKAGES"
  [ "${KIT_WITH_CLUSTER:-0}" = 1 ] && wanted="$wanted $KIT_CLUSTER_PACKAGES"
  for p in $wanted; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  echo "$missing"
}

kit_ensure_packages() {
  local missing log
  missing=$(kit_missing_packages)
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    local needed="" p
    for p in $missing; do
      case " $KIT_BROWSER_PACKAGES $KIT_CLUSTER_PACKAGES " in *" $p "*) ;; *) needed="$needed $p" ;; esac
    done
    if [ -z "$needed" ]; then
      kit_say "not installed:$missing; the tests that need them (the browser's, the Slurm cluster's) will be skipped"
      kit_say "to run them:  sudo apt-get install -y$missing"
      return 0
    fi
    echo "These Debian packages are missing:$missing" >&2
    echo "Install them with:" >&2
    echo "  sudo apt-get install -y$missing" >&2
    exit 1
  fi
  log="$(kit_log_dir default)/apt.log"
  kit_say "installing the Debian packages the build needs (a few minutes on a fresh machine):$missing"
  export DEBIAN_FRONTEND=noninteractive
  kit_say "  apt-get update"
  apt-get update >"$log" 2>&1 || kit_failed "apt-get update" "$log"
  kit_say "  apt-get install"
  # shellcheck disable=SC2086
  apt-get install -y --no-install-recommends $missing >>"$log" 2>&1 || kit_failed "apt-get install" "$log"
  missing=$(kit_missing_packages)
  [ -z "$missing" ] || kit_failed "installing$missing" "$log"
}

kit_configure() {
  local preset=$1 log
  log="$(kit_log_dir "$preset")/configure.log"
  kit_say "configuring the $preset preset in $(kit_build_dir "$preset")/"
  cmake --preset "$preset" >"$log" 2>&1 || kit_failed "configuring the $preset preset" "$log" \
    "$(grep -A 12 -E '^CMake (Error|Warning \(dev\)) ' "$log" | head -n 60)"
}

# Builds with a count of the build's steps: on a terminal one line that
# moves, elsewhere (CI) a line every tenth of the way.
kit_build() {
  local preset=$1 log status line steps total last_tenth=-1 tenth shown
  log="$(kit_log_dir "$preset")/build.log"
  local tty=false
  [ -t 2 ] && tty=true
  kit_say "building the $preset preset ($KIT_JOBS jobs)"
  set +e
  cmake --build --preset "$preset" -j "$KIT_JOBS" 2>&1 | tee "$log" | {
    steps=0
    while IFS= read -r line; do
      case "$line" in
        \[[0-9]*/[0-9]*\]*)
          line=${line#[}
          steps=${line%%/*}
          total=${line#*/}
          total=${total%%]*}
          if $tty; then
            printf '\r%s: building %s/%s' "$KIT_SCRIPT" "$steps" "$total" >&2
          else
            tenth=$((steps * 10 / total))
            if [ "$tenth" -ne "$last_tenth" ]; then
              last_tenth=$tenth
              kit_say "  $steps/$total"
            fi
          fi
          ;;
      esac
    done
    if $tty && [ "$steps" -gt 0 ]; then printf '\n' >&2; fi
    if [ "$steps" -eq 0 ]; then kit_say "  up to date"; fi
  }
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    # The compiler's own words: each failed step's output without its command line.
    shown=$(awk '/^FAILED: /{show=1; print; getline; next} /^\[[0-9]+\/[0-9]+\] /{show=0} /^ninja: /{show=0} show' "$log" |
      head -n 80)
    kit_failed "building the $preset preset" "$log" "$shown"
  fi
}
