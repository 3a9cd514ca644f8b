#!/usr/bin/env bash
# scripts/slurm_campaign refuses, with status 2 and saying why, what would
# submit a wrong campaign (options of its own among the campaign's, which
# every shard would take as its own, a count that is not one), before it
# asks Slurm for anything; so this needs no cluster.
#   slurm_campaign_options_test.sh SOURCE_DIR TESTBENCH
set -uo pipefail
src=$1 testbench=$2
script=$src/scripts/slurm_campaign
dir=$(mktemp -d "${TMPDIR:-/tmp}/slurm_campaign_options.XXXXXX") || exit 1
trap 'rm -rf -- "$dir"' EXIT
cd "$dir" || exit 1

failures=0
# name | what it says | arguments...
refuses() {
  local name=$1 saying=$2 err status
  shift 2
  err=$("$script" --testbench "$testbench" "$@" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 2 ] || [[ "$err" != *"$saying"* ]]; then
    echo "FAILED $name: status $status, said: $err"
    failures=$((failures + 1))
  fi
}
refuses shard_of_its_own '--shard is this script'"'"'s own' -- --random 8 --shard 1/2
refuses json_of_its_own '--json=x.json is this script'"'"'s own' -- --random 8 --json=x.json
refuses junit_of_its_own '--junit is this script'"'"'s own' -- --junit x.xml
refuses html_of_its_own '--html is this script'"'"'s own' -- --html x.html
refuses a_merge 'not of merge' -- merge a.json b.json
refuses campaign_option_before_the_dashes 'unknown option "--random" (the campaign'"'"'s arguments go after --' --random 8
refuses tasks_not_a_number '-n takes a whole number, not "four"' -n four
refuses no_tasks '--tasks takes at least 1, not 0' --tasks=0
refuses reports_without_a_folder '--reports needs a value' --reports
refuses timeout_without_wait '--timeout goes with --wait' --timeout 5 -- --random 8
refuses no_testbench 'no testbench at ./absent' --testbench ./absent -- --random 8
[ ! -e campaign-reports ] || {
  echo "FAILED: a refused submission made the reports' folder"
  failures=$((failures + 1))
}

help=$("$script" --help)
status=$?
if [ "$status" -ne 0 ] || [[ "$help" != "Usage: slurm_campaign "* ]]; then
  echo "FAILED help: status $status, said: $help"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || exit 1
echo "every bad submission refused before Slurm was asked"
