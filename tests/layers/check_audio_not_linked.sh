#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the programs start without the audio library: none of them
# links ALSA's libasound, directly or through another library; the tone
# player loads it at run time, when a tone may come.
# Usage: check_audio_not_linked.sh PROGRAM...
set -uo pipefail
status=0
for program in "$@"; do
  if ! needed=$(ldd "$program" 2>&1); then
    echo "cannot list the libraries of $program: $needed"
    status=1
  elif grep -q 'libasound' <<<"$needed"; then
    echo "$program links the audio library:"
    grep 'libasound' <<<"$needed"
    status=1
  fi
done
[ $status -eq 0 ] && echo "no program links libasound"
exit $status
