#!/usr/bin/python3
"""Lists every test of the build tree that names no share of the processors (the RESOURCE_GROUPS
that orv_test_cpu sets). test.sh runs several tests a processor and counts on each test's share to
keep the processors from being overbooked: a test without one would run beside the others
uncounted. Two tests of one name are listed too (CTest keeps its times by name, and `-R` picks
both). Exit status 1 when any is found. Usage: check-test-shares.py CTEST BUILD_DIR"""

import json
import subprocess
import sys

ctest, build = sys.argv[1], sys.argv[2]
listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, stdout=subprocess.PIPE, check=True).stdout
tests = json.loads(listing)["tests"]
if not tests:
    print("ctest listed no tests")
    sys.exit(1)
missing = [t["name"] for t in tests if "RESOURCE_GROUPS" not in {p["name"] for p in t.get("properties", [])}]
for name in missing:
    print("no processor share (orv_test_cpu): %s" % name)
names = [t["name"] for t in tests]
twice = sorted({n for n in names if names.count(n) > 1})
for name in twice:
    print("two tests of one name: %s" % name)
sys.exit(1 if missing or twice else 0)
