#!/usr/bin/env bash
# The zoini demo: edits a temporary copy of the bundled sample file with each
# kind of change (set, add, delete, one batch) and prints the file before and
# after, then the lines that changed (each keeps its spacing), then the file
# as JSON.
#
#   demo.sh ZOINI [SAMPLE]
set -euo pipefail
zoini=$1
here=$(cd "$(dirname "$0")" && pwd)
sample=${2:-$here/sample.ini}

work=$(mktemp -d "${TMPDIR:-/tmp}/zoini-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
zoini=$(cd "$(dirname "$zoini")" && pwd)/$(basename "$zoini")
cp "$sample" "$work/app.ini"
cp "$sample" "$work/before.ini"
cd "$work"

zo() {  # zo ARGS...: prints the command line, then runs zoini with ARGS
    printf '\n$ zoini'
    printf ' %q' "$@"
    printf '\n'
    "$zoini" "$@"
}

echo "== app.ini, a copy of the bundled sample"
echo
cat app.ini

echo
echo "== changes"
zo get app.ini server port
zo set app.ini server port 9090                         # an existing key
zo set app.ini logging format json                      # a new key
zo set app.ini tls certificate /etc/service/cert.pem    # a new section
zo del app.ini cache                                    # a whole section
printf '\n$ zoini batch app.ini <<END\n'
batch='set server workers 4
set logging level "debug"   # quotes work as in the shell
del server host
'
printf '%s' "$batch" | sed 's/^/> /'
printf '> END\n'
printf '%s' "$batch" | "$zoini" batch app.ini

echo
echo "== app.ini after the changes"
echo
cat app.ini

echo
echo "== what changed (diff -u): each changed line keeps its spacing, every other"
echo "   line is as it was"
echo
diff -u --label before --label after before.ini app.ini || true

echo
echo "== the file as JSON"
zo list --format=json app.ini
