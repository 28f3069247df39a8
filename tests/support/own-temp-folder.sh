#!/bin/sh
# Runs a command with TMPDIR set to a fresh folder of its own, removed afterwards. The
# library leaves the images that it reads out of archives in the temporary folder under
# their content names (40 hexadecimal digits), for the host: those go with the folder;
# anything else the command leaves there fails the run, listed.
set -eu
folder="$(mktemp -d)"
status=0
TMPDIR="$folder" "$@" || status=$?
find "$folder" -mindepth 1 -maxdepth 1 -type f -regextype posix-extended -regex '.*/[0-9a-f]{40}' -delete
if [ -n "$(ls -A "$folder")" ]; then
    echo "left in the temporary folder:" >&2
    ls -A "$folder" >&2
    status=1
fi
rm -rf "$folder"
exit "$status"
