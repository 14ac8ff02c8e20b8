#!/usr/bin/env bash
# Builds and runs the FTP parser fuzzer (clang, libFuzzer, ASan+UBSan), outside CI:
#   tests/ftp/fuzz/build-fuzzer.sh [seconds]
# New crash files go into tests/ftp/fuzz/corpus/ by hand once fixed; ftp_tests replays them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
out="$root/build-fuzz"
mkdir -p "$out" "$out/ftp-corpus"
/usr/bin/clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I"$root" \
  "$here/FtpParserFuzzer.cpp" "$root/ftp/ListParser.cpp" "$root/ftp/FtpReplyAssembler.cpp" \
  "$root/ftp/FtpDataSocket.cpp" "$root/ftp/RemoteItem.cpp" "$root/ftp/NameFilter.cpp" \
  "$root/ftp/FtpProtocolText.cpp" \
  $(pkg-config --cflags --libs gio-2.0) -o "$out/ftp_parser_fuzzer"

"$out/ftp_parser_fuzzer" -max_total_time="${1:-60}" -max_len=70000 "$out/ftp-corpus" "$here/corpus"
