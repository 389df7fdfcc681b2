#!/usr/bin/env bash
# Runs one fuzz target for SECONDS (default 600) on its own corpus under build/fuzz; the log goes
# to build/fuzz/NAME.log.   fuzz/run.sh NAME [SECONDS]   (NAME: tasks_json, settings_json,
# json_document, history_lines, open, write, history_mutants)
# The JSON targets start from fuzz/seeds; the database targets from small files that the redb
# interop tool writes, since the interesting bytes are in the first pages. history_mutants
# starts from valid files alone (the mutator needs files it can decode): the tool's, and our own
# bases when build/mutants/redb_mutants is built (the mutants preset).
set -euo pipefail
cd "$(dirname "$0")/.."
name=$1
seconds=${2:-600}
corpus=build/fuzz/corpus-$name
mkdir -p "$corpus"
case $name in
  open|write)
    oracle=${SNV_ORACLE:-build/redb-interop/release/redb-interop}  # scripts/build-interop
    seeds=build/fuzz/seeds-redb
    if [ ! -d "$seeds" ]; then
      mkdir -p "$seeds"
      for kind in empty history:3:5 history:40:0 others:4 crash:5 crash-quick:5 nondurable:3 savepoint:3 wrong-key; do
        "$oracle" fixture "$kind" "$seeds/$(printf '%s' "$kind" | tr ':' '_')"
      done
    fi
    options=(-max_len=1100000 -rss_limit_mb=4096 -timeout=10) ;;
  history_mutants)
    oracle=${SNV_ORACLE:-build/redb-interop/release/redb-interop}
    seeds=build/fuzz/seeds-mutants
    if [ ! -d "$seeds" ]; then
      mkdir -p "$seeds"
      for kind in history:40:0 big:300 others:30 crash:8 crash-quick:8 nondurable:5 regions:600; do
        "$oracle" fixture "$kind" "$seeds/$(printf '%s' "$kind" | tr ':' '_')"
      done
      if [ -x build/mutants/redb_mutants ]; then
        for base in own-held own-pruned; do
          build/mutants/redb_mutants --base "$base" --write-base "$seeds/$base"
        done
      fi
    fi
    options=(-max_len=2200000 -rss_limit_mb=4096 -timeout=20) ;;
  *)
    seeds=fuzz/seeds/${name%_json}
    mkdir -p "$seeds"
    options=(-max_len=16384 -dict=fuzz/json.dict) ;;
esac
build/fuzz/${name}_fuzz -max_total_time="$seconds" -print_final_stats=1 "${options[@]}" \
  -artifact_prefix=build/fuzz/crash-$name- "$corpus" "$seeds" >"build/fuzz/$name.log" 2>&1
