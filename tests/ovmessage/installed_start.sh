#!/bin/sh
# Installs the build tree into a temporary DESTDIR and starts the installed Orvix there: the
# program proper and libOVMessage.so must be found beside each other ($ORIGIN), not in the
# build tree. Usage: installed_start.sh CMAKE BUILD_DIR
set -eu
cmake=$1
build=$2
if [ -z "${DISPLAY:-}" ]; then
    echo "SKIPPED: no display"
    exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
DESTDIR="$tmp/root" "$cmake" --install "$build" --prefix /opt/orvella >"$tmp/install.log" 2>&1 || {
    cat "$tmp/install.log"
    exit 1
}
start="$tmp/root/opt/orvella/bin/Orvix"
folder=$(dirname "$(readlink -f "$start")")
for f in Orvix OrvixGui libOVMessage.so help/index.html; do
    [ -e "$folder/$f" ] || { echo "not installed: $folder/$f"; exit 1; }
done
runpath=$(/usr/bin/readelf -d "$folder/OrvixGui" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = '$ORIGIN' ] || { echo "OrvixGui RUNPATH is '$runpath', not \$ORIGIN"; exit 1; }
# The library is found beside the installed program.
found=$(LD_TRACE_LOADED_OBJECTS=1 "$folder/OrvixGui" | sed -n 's/.*libOVMessage.so => \([^ ]*\).*/\1/p')
[ "$found" = "$folder/libOVMessage.so" ] || { echo "libOVMessage.so resolves to '$found'"; exit 1; }

mkdir -p "$tmp/home" "$tmp/run"
chmod 700 "$tmp/run"
rc=0
HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_STATE_HOME="$tmp/home/.state" \
    XDG_DATA_HOME="$tmp/home/.data" XDG_RUNTIME_DIR="$tmp/run" ORVIX_QUIT_AT_FIRST_IDLE=1 ASAN_OPTIONS=detect_leaks=0 \
    /usr/bin/timeout 240 "$start" >"$tmp/out.log" 2>&1 || rc=$?
if [ "$rc" -ne 0 ]; then
    cat "$tmp/out.log"
    echo "the installed Orvix ended with $rc"
    exit 1
fi
if grep -E "AddressSanitizer|runtime error:|toolkit assertion" "$tmp/out.log"; then exit 1; fi
echo "the installed Orvix started and ended"
