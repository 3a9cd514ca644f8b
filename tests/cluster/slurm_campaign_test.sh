#!/usr/bin/env bash
# A campaign through scripts/slurm_campaign on a Slurm cluster of one node
# started here, from slurm.conf.in beside this file, gives the reports, the
# matrix and the exit status of the same campaign run whole, byte for byte.
#   slurm_campaign_test.sh SOURCE_DIR TESTBENCH SAME_REPORT
# Everything the cluster keeps (munge's key, socket, seed, pid and log; the
# daemons' state, spool, pids and logs) is in a temporary folder, its daemons
# listen on free ports, and the client commands read its slurm.conf through
# SLURM_CONF: nothing of the machine's own munge or Slurm is read or changed.
# Every daemon started here is stopped by its pid on the way out, however
# the test ends. Exits 77 (skipped, saying why) where the cluster cannot
# start: not root, Slurm or munge not installed, a daemon that fails.
set -uo pipefail
src=$1 testbench=$2 same_report=$3

# The campaign, cut in $shards, and the top-level members of its JSON that
# say how a report was made rather than what the campaign found.
campaign_args=(--random 24 --seed 7 -j 2)
shards=4
made_how=(provenance)

SKIP=77
dir='' munge_pid='' ctld_pid='' slurmd_pid=''

skip() {
  echo "SKIPPED: $*"
  exit "$SKIP"
}
fail() {
  echo "FAILED: $*"
  exit 1
}

# Ends a process this test started and waits, a bounded time, for it to go.
stop() {
  local pid=$1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null
  timeout 10 tail --pid="$pid" -s 0.1 -f /dev/null
  if kill -0 "$pid" 2>/dev/null; then
    echo "pid $pid did not end in 10 s of SIGTERM; killed"
    kill -KILL "$pid" 2>/dev/null
  fi
}

show_logs() {
  local log
  for log in "$dir"/munge/log "$dir"/log/*; do
    [ -s "$log" ] || continue
    echo "--- the end of ${log#"$dir"/}:"
    tail -n 15 "$log"
  done
}

stop_cluster() {
  if [ -n "$ctld_pid" ] && kill -0 "$ctld_pid" 2>/dev/null; then
    timeout 20 scancel --quiet --partition=kit 2>/dev/null
  fi
  stop "$slurmd_pid"
  stop "$ctld_pid"
  slurmd_pid='' ctld_pid=''
}

finish() {
  local status=$?
  trap - EXIT
  [ "$status" -eq 0 ] || [ "$status" -eq "$SKIP" ] || [ -z "$dir" ] || show_logs
  stop_cluster
  stop "$munge_pid"
  [ -z "$dir" ] || rm -rf -- "$dir"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

[ "$(id -u)" -eq 0 ] || skip "the cluster's daemons run as root, and this test runs as $(id -un)"
PATH=$PATH:/usr/sbin:/sbin
missing=
for c in munged mungekey slurmctld slurmd sbatch squeue srun scancel; do
  command -v "$c" >/dev/null || missing="$missing $c"
done
[ -z "$missing" ] || skip "not installed:$missing (Debian's slurm-wlm and munge: apt-get install slurm-wlm munge)"

dir=$(mktemp -d "${TMPDIR:-/tmp}/slurm_campaign_test.XXXXXX") || fail "no temporary folder"
chmod 755 "$dir"
mkdir -p "$dir"/munge "$dir"/state "$dir"/spool "$dir"/log
chmod 700 "$dir"/munge

mungekey --create --keyfile="$dir/munge/key" >"$dir/log/mungekey.out" 2>&1 ||
  skip "mungekey could not make a key: $(cat "$dir/log/mungekey.out")"
# munged returns once its socket takes requests.
munged --force --key-file="$dir/munge/key" --socket="$dir/munge/socket" --seed-file="$dir/munge/seed" \
  --pid-file="$dir/munge/pid" --log-file="$dir/munge/log" >"$dir/log/munged.out" 2>&1 ||
  skip "munged did not start: $(cat "$dir/log/munged.out")"
munge_pid=$(cat "$dir/munge/pid")

# A port in 20000-29999, outside the ephemeral range, that nothing listens on.
free_port() {
  local p tries
  for ((tries = 0; tries < 100; tries++)); do
    p=$((20000 + RANDOM % 10000))
    [ "$p" != "${1:-}" ] || continue
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || {
      echo "$p"
      return 0
    }
  done
  return 1
}

# Starts slurmctld and slurmd on free ports and runs a step on the node, which
# returns once the node has registered (bounded by --immediate). A port taken
# between the look and the bind is tried again with others.
start_cluster() {
  local ctld_port slurmd_port conf
  ctld_port=$(free_port) && slurmd_port=$(free_port "$ctld_port") || return 1
  conf=$(<"$src/tests/cluster/slurm.conf.in")
  conf=${conf//@DIR@/"$dir"}
  conf=${conf//@CTLD_PORT@/"$ctld_port"}
  conf=${conf//@SLURMD_PORT@/"$slurmd_port"}
  printf '%s\n' "$conf" >"$dir/slurm.conf"
  : >"$dir/plugstack.conf"
  # Slurm's clients take options from these; the cluster is this test's alone.
  local v
  for v in $(compgen -e); do
    case "$v" in SLURM_* | SBATCH_* | SRUN_* | SALLOC_* | SQUEUE_* | SCANCEL_*) unset "$v" ;; esac
  done
  export SLURM_CONF=$dir/slurm.conf
  rm -rf -- "$dir"/state/* "$dir"/spool/* "$dir"/log/*
  slurmctld -D -f "$SLURM_CONF" >"$dir/log/slurmctld.out" 2>&1 &
  ctld_pid=$!
  slurmd -D -N kitnode -f "$SLURM_CONF" >"$dir/log/slurmd.out" 2>&1 &
  slurmd_pid=$!
  timeout 45 srun --immediate=30 --quiet true </dev/null >"$dir/log/probe.out" 2>&1
}
started=false
for attempt in 1 2 3; do
  if start_cluster; then
    started=true
    break
  fi
  grep -qs "Address already in use" "$dir"/log/* || break
  stop_cluster
done
if ! $started; then
  echo "the cluster did not run a job step; what its daemons said:"
  show_logs
  skip "Slurm did not start here (attempt $attempt; see the logs above)"
fi

# The campaign run whole, on this machine.
timeout 60 "$testbench" campaign "${campaign_args[@]}" --json "$dir/whole.json" --junit "$dir/whole.xml" \
  >"$dir/whole.txt" 2>"$dir/whole.err"
whole_status=$?
[ "$whole_status" -le 1 ] || fail "the campaign run whole ended with status $whole_status: $(cat "$dir/whole.err")"

# The same through the cluster, into a folder whose name the script must
# quote everywhere (spaces, quotes, $, ;, * and Slurm's own %).
reports="$dir/reports of 'the' \"run\" \$(x); %j & *"
"$src/scripts/slurm_campaign" --tasks "$shards" --reports "$reports" --testbench "$testbench" --wait --timeout 120 \
  -- "${campaign_args[@]}" >"$dir/submit.out" 2>"$dir/submit.err"
submit_status=$?
cat "$dir/submit.out"
[ "$submit_status" -eq "$whole_status" ] ||
  fail "slurm_campaign exited $submit_status where the whole campaign exited $whole_status: $(cat "$dir/submit.err")
$(tail -n 20 "$reports"/*.out 2>/dev/null)"
grep -qE '^array job: [0-9]+$' "$dir/submit.out" || fail "no array job id in what slurm_campaign printed"
grep -qE '^merge job: [0-9]+$' "$dir/submit.out" || fail "no merge job id in what slurm_campaign printed"
grep -qxF "merged report: $reports/campaign.json" "$dir/submit.out" || fail "slurm_campaign did not name the merged report"

"$same_report" "$dir/whole.json" "$reports/campaign.json" "${made_how[@]}" || fail "the merged JSON is not the whole campaign's"
cmp "$dir/whole.xml" "$reports/campaign.xml" || fail "the merged JUnit is not the whole campaign's"
cmp "$dir/whole.txt" "$reports/campaign.txt" || fail "the merged matrix is not the whole campaign's"
echo "the campaign in $shards shards on the cluster, merged, is the campaign run whole (exit status $whole_status)"
