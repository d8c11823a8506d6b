#!/usr/bin/env bash
# Runs one share of a Qt Test suite: SUITE INDEX COUNT (INDEX from 1 to COUNT).
# The suite's test functions and their data rows, in the order its -datatags
# lists them, are dealt out in turn, so that share INDEX runs the INDEX-th of
# every COUNT of them and the COUNT shares together run the suite once. A row
# or a function added to the suite lands in one share without anything to
# list here. The suite replaces this shell, so that ctest's time-out stops the
# suite itself.
set -euo pipefail
if [ $# -ne 3 ] || ! [ "$2" -ge 1 ] 2>/dev/null || ! [ "$2" -le "$3" ]; then
  echo "usage: $0 SUITE INDEX COUNT (1 <= INDEX <= COUNT)" >&2
  exit 2
fi
suite=$1 index=$2 count=$3

# One line per row: "<class> <function>" or "<class> <function> <tag>"
# (the tag may hold spaces).
listing=$("$suite" -datatags)
selected=()
n=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  rest=${line#* }
  function=${rest%% *}
  case $rest in
    *" __global__ "*)
      echo "$0: $suite has global data rows, which shares do not split: $line" >&2
      exit 2 ;;
  esac
  if [ "$function" = "$rest" ]; then
    entry=$function
  else
    entry="$function:${rest#* }"
  fi
  if [ $((n % count)) -eq $((index - 1)) ]; then
    selected+=("$entry")
  fi
  n=$((n + 1))
done <<<"$listing"

if [ "$n" -eq 0 ]; then
  echo "$0: $suite listed no test functions" >&2
  exit 2
fi
if [ ${#selected[@]} -eq 0 ]; then
  echo "share $index of $count of $suite: none of its $n rows"
  exit 0
fi
echo "share $index of $count of $suite: ${#selected[@]} of its $n rows"
exec "$suite" "${selected[@]}"
