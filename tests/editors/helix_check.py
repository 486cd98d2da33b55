#!/usr/bin/env python3
# SPDX-License-Identifier: Zlib
# Helix is no Debian package, so its settings are checked as Helix reads
# them, as TOML: the installed languages.toml and the block doc/editors.md
# shows are one configuration, which starts quorvel-lsp for the language
# whose scope the TextMate grammar names, on .a files, with // comments.
#
#   helix_check.py SOURCE
import json
import pathlib
import re
import sys
import tomllib

source = pathlib.Path(sys.argv[1])
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


installed = tomllib.loads((source / "editors/helix/languages.toml").read_text())
doc = (source / "doc/editors.md").read_text()
block = re.search(r"^## Helix$.*?^```toml\n(.*?)^```$", doc, re.S | re.M)
check(block is not None, "doc/editors.md shows no toml block under ## Helix")
if block:
    check(tomllib.loads(block.group(1)) == installed, "the doc's languages.toml is not the installed one")

servers = installed.get("language-server", {})
check(servers.get("quorvel-lsp", {}).get("command") == "quorvel-lsp", f"language-server: {servers}")
languages = [l for l in installed.get("language", []) if l.get("name") == "quorvel"]
check(len(languages) == 1, f"languages named quorvel: {languages}")
if languages:
    lang = languages[0]
    grammar = json.loads((source / "editors/textmate/quorvel.tmLanguage.json").read_text())
    check(lang.get("scope") == grammar["scopeName"], f"scope {lang.get('scope')}, the grammar's {grammar['scopeName']}")
    check(lang.get("language-servers") == ["quorvel-lsp"], f"language-servers: {lang.get('language-servers')}")
    check("a" in lang.get("file-types", []), f"file-types: {lang.get('file-types')}")
    check(lang.get("comment-token") == "//", f"comment-token: {lang.get('comment-token')}")

for f in failures:
    print("FAIL: " + f)
print(f"helix: {len(failures)} failed")
sys.exit(1 if failures else 0)
