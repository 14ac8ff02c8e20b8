#!/usr/bin/python3
"""Writes the order a fresh build tree runs its tests in, as CTest's cost file: CTest starts the
tests of highest cost first, and a test that needs more of the processor slots than are free waits
while smaller ones take the slots as they free up.

The times in tests/ctest-costs.txt (a run on two processors) alone would start the long toolkit
suites first and leave the journeys, which mostly wait on their program, to run together at the
end with the processors partly idle. So the journeys and the other tests are merged, each kind
longest first, keeping both kinds at the same fraction of their total time. (CTest gives the slots
a test frees to the first test in this order that fits them: the 50 a toolkit suite frees do not
fit a journey's 70, so the journeys still run mostly in the second half, beside the shorter
tests.) Before them come the long tests that take a whole processor:
they find enough free slots only at the start, and later they would wait for the end and run there
alone.

Usage: seed-test-order.py TIMES_FILE COST_FILE (in the build tree, where ctest lists the tests)"""

import json
import subprocess
import sys

times_file, cost_file = sys.argv[1], sys.argv[2]
listing = json.loads(subprocess.run(["ctest", "--show-only=json-v1"], stdout=subprocess.PIPE, check=True).stdout)
whole = set()
for test in listing["tests"]:
    for prop in test.get("properties", []):
        if prop["name"] == "RESOURCE_GROUPS" and any(
                r["slots"] >= 100 for g in prop["value"] for r in g.get("requirements", [])):
            whole.add(test["name"])
tests = []
for line in open(times_file):
    fields = line.split()
    if len(fields) == 3:
        tests.append((fields[0], float(fields[2])))
first = sorted((t for t in tests if t[0] in whole and t[1] >= 20), key=lambda t: -t[1])
rest = [t for t in tests if t not in first]
journeys = sorted((t for t in rest if t[0].startswith("journey.")), key=lambda t: -t[1])
others = sorted((t for t in rest if not t[0].startswith("journey.")), key=lambda t: -t[1])
totals = [sum(t[1] for t in journeys) or 1.0, sum(t[1] for t in others) or 1.0]
kinds, taken, done = [journeys, others], [0, 0], [0.0, 0.0]
order = [t[0] for t in first]
while taken[0] < len(journeys) or taken[1] < len(others):
    # The kind that is further behind in its share of its time goes next.
    k = 0 if taken[1] == len(others) else 1 if taken[0] == len(journeys) else (
        0 if done[0] / totals[0] <= done[1] / totals[1] else 1)
    name, seconds = kinds[k][taken[k]]
    taken[k] += 1
    done[k] += seconds
    order.append(name)
with open(cost_file, "w") as out:
    for rank, name in enumerate(order):
        out.write("%s 1 %d\n" % (name, len(order) - rank))
