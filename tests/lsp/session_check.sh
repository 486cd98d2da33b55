#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# quorvel-lsp as a process, as an editor runs it: the command line, the
# exit status the protocol gives (0 after shutdown and exit, 1 otherwise),
# and a document of 100 MB opened, changed and asked about, within a
# bounded time and without a crash.
#   session_check.sh QUORVEL-LSP WORK
set -euo pipefail
lsp=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }

# frames BODY...: each body framed as a client sends it
frames() { for b in "$@"; do printf 'Content-Length: %d\r\n\r\n%s' "${#b}" "$b"; done; }
init='{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}'
shutdown='{"jsonrpc":"2.0","id":2,"method":"shutdown"}'
exit_='{"jsonrpc":"2.0","method":"exit"}'

status() {  # status INPUT-FILE ARGS...: the exit status
  local s=0
  timeout 60 "$lsp" "${@:2}" < "$1" > "$work/out" 2> "$work/err" || s=$?
  echo $s
}
frames "$init" "$shutdown" "$exit_" > "$work/clean"
frames "$init" "$exit_" > "$work/no-shutdown"
frames "$init" > "$work/eof"
: > "$work/empty"
[ "$(status "$work/clean" --stdio)" = 0 ] || fail "shutdown and exit: not status 0"
grep -q '"id":2,"jsonrpc":"2.0","result":null' "$work/out" || fail "no answer to shutdown: $(cat "$work/out")"
[ "$(status "$work/no-shutdown")" = 1 ] || fail "exit without shutdown: not status 1"
[ "$(status "$work/eof")" = 1 ] || fail "the stream ends without exit: not status 1"
[ "$(status "$work/empty")" = 1 ] || fail "an empty stream: not status 1"
[ "$(status "$work/empty" --help)" = 0 ] || fail "--help"
grep -q -- '--stdio' "$work/out" || fail "--help does not name --stdio"
[ "$(status "$work/empty" --version)" = 0 ] || fail "--version"
grep -q '^quorvel-lsp [0-9]' "$work/out" || fail "--version: $(cat "$work/out")"
[ "$(status "$work/empty" --bogus)" = 2 ] || fail "an unknown option: not status 2"
grep -q "Try 'quorvel-lsp --help'" "$work/err" || fail "an unknown option: $(cat "$work/err")"

# A document of 100 MB: a valid head, then frames.
python3 - "$work/big" <<'PY'
import json, sys
head = "Symbol big\nPictureSizePixels 8 8\nPictureSizeBytes 32\nPictureBPP 4\nPosition 0 0 0\nBoundingBox 0 0 0\nAnimation 0\n"
text = head + "Frame 0 1\n" * (100 * 1000 * 1000 // 10)
uri = "file:///big.a"
def frame(o):
    b = json.dumps(o).encode()
    return b"Content-Length: %d\r\n\r\n" % len(b) + b
msgs = [{"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}},
        {"jsonrpc": "2.0", "method": "textDocument/didOpen",
         "params": {"textDocument": {"uri": uri, "version": 1, "text": text}}},
        {"jsonrpc": "2.0", "method": "textDocument/didChange",
         "params": {"textDocument": {"uri": uri, "version": 2},
                    "contentChanges": [{"range": {"start": {"line": 0, "character": 7},
                                                  "end": {"line": 0, "character": 10}}, "text": "bat"}]}},
        {"jsonrpc": "2.0", "id": 3, "method": "textDocument/hover",
         "params": {"textDocument": {"uri": uri}, "position": {"line": 9, "character": 0}}},
        {"jsonrpc": "2.0", "id": 4, "method": "textDocument/semanticTokens/full",
         "params": {"textDocument": {"uri": uri}}},
        {"jsonrpc": "2.0", "id": 2, "method": "shutdown"}, {"jsonrpc": "2.0", "method": "exit"}]
with open(sys.argv[1], "wb") as f:
    for m in msgs:
        f.write(frame(m))
PY
start=$(date +%s)
[ "$(status "$work/big")" = 0 ] || fail "a document of 100 MB: not status 0 ($(head -c 300 "$work/err"))"
seconds=$(( $(date +%s) - start ))
python3 - "$work/out" <<'PY' || fail "a document of 100 MB: the answers"
import json, sys
data = open(sys.argv[1], "rb").read()
msgs = []
while data:
    h, _, rest = data.partition(b"\r\n\r\n")
    n = int(h.split(b":")[1])
    msgs.append(json.loads(rest[:n]))
    data = rest[n:]
diags = [m for m in msgs if m.get("method") == "textDocument/publishDiagnostics"]
assert [d["params"]["version"] for d in diags] == [1, 2], diags
assert diags[-1]["params"]["diagnostics"][0]["code"] == "too-large", diags
answers = {m["id"]: m for m in msgs if "id" in m}
assert answers[3]["result"] is None and answers[4]["result"] == {"data": []} and answers[2]["result"] is None, answers
PY
echo "quorvel-lsp sessions: passed (100 MB in ${seconds} s)"
