# shellcheck shell=bash
# Sourced: heavy_begin and heavy_end around a step that takes both cores: a
# build, or the packaging tier with its package builds and roots. Where
# scripts/test.sh runs its legs side by side it sets MERCAVELA_HEAVY_LOCK,
# and no two such steps run at once, so that none of them is slowed to many
# times its own time by another. What a heavy step runs holds the lock with
# it: a heavy step inside it goes ahead and does not wait for its own
# caller. Without MERCAVELA_HEAVY_LOCK both do nothing.
#
#   heavy_begin WHAT    waits until no other heavy step runs
#   heavy_end           lets the next one run

heavy_taken=

heavy_begin() {
  [ -n "${MERCAVELA_HEAVY_LOCK:-}" ] && [ -z "${MERCAVELA_HEAVY_HELD:-}" ] || return 0
  exec 8>>"$MERCAVELA_HEAVY_LOCK"
  if ! flock -n 8; then
    echo "$(basename "$0" .sh): $1 waits for its turn among the heavy steps"
    # Waited for in the background, so that a signal to the caller is
    # handled at once; the lock is the open file's, which the caller holds,
    # and the waiting flock ends with the caller.
    setpriv --pdeathsig KILL -- flock 8 &
    wait $!
  fi
  heavy_taken=1
  export MERCAVELA_HEAVY_HELD=1
}

heavy_end() {
  [ -n "$heavy_taken" ] || return 0
  flock -u 8
  exec 8>&-
  heavy_taken=
  unset MERCAVELA_HEAVY_HELD
}
