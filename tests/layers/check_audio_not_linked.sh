#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the programs start without an audio library: none of them
# links ALSA's libasound, directly or through another library (sound/'s
# tone player loads it at run time, when a tone may come), nor a sound
# server's client library (sound/ speaks the server's protocol itself).
# Usage: check_audio_not_linked.sh PROGRAM...
set -uo pipefail
audio='libasound|libpulse|libpipewire'
status=0
for program in "$@"; do
  if ! needed=$(ldd "$program" 2>&1); then
    echo "cannot list the libraries of $program: $needed"
    status=1
  elif grep -qE "$audio" <<<"$needed"; then
    echo "$program links an audio library:"
    grep -E "$audio" <<<"$needed"
    status=1
  fi
done
[ $status -eq 0 ] && echo "no program links libasound, libpulse or libpipewire"
exit $status
