#!/usr/bin/python3
"""Reads a document as pandoc's JSON on stdin and prints one line per word: three flags
(B bold, I italic, U underline, '-' when off) and the word. Words are pandoc's Str elements."""
import json
import sys


def walk(node, flags, out):
    if isinstance(node, list):
        for item in node:
            walk(item, flags, out)
        return
    if not isinstance(node, dict):
        return
    kind = node.get("t")
    content = node.get("c")
    if kind == "Str":
        out.append("".join(flags) + " " + content)
        return
    if kind == "Strong":
        walk(content, ["B", flags[1], flags[2]], out)
        return
    if kind == "Emph":
        walk(content, [flags[0], "I", flags[2]], out)
        return
    if kind == "Underline":
        walk(content, [flags[0], flags[1], "U"], out)
        return
    if content is not None:
        walk(content, flags, out)


doc = json.load(sys.stdin)
words = []
walk(doc["blocks"], ["-", "-", "-"], words)
sys.stdout.write("".join(w + "\n" for w in words))
