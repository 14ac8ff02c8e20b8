#!/usr/bin/python3
"""Lists every test of the build tree that names no share of the processors (the RESOURCE_GROUPS
that orv_test_cpu sets). test.sh runs several tests a processor and counts on each test's share to
keep the processors from being overbooked: a test without one would run beside the others
uncounted. Exit status 1 when any is found. Usage: check-test-shares.py CTEST BUILD_DIR"""

import json
import subprocess
import sys

ctest, build = sys.argv[1], sys.argv[2]
listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, stdout=subprocess.PIPE, check=True).stdout
missing = []
for test in json.loads(listing)["tests"]:
    names = {p["name"] for p in test.get("properties", [])}
    if "RESOURCE_GROUPS" not in names:
        missing.append(test["name"])
for name in missing:
    print("no processor share (orv_test_cpu): %s" % name)
if not listing or not json.loads(listing)["tests"]:
    print("ctest listed no tests")
    sys.exit(1)
sys.exit(1 if missing else 0)
