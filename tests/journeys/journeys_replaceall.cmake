# Replace All with a regular expression in TextavoX: 1 MB against sed -E, 100 MB stopped with Esc
# and undone (journeys_replaceall.py). Its whole_text_indent (block indent of 100 MB and its undo,
# each painted within a second) times the program, so it runs on the release build only
# (CMakeLists.txt), as does paste_from_another_program (Ctrl+V of 8 MB that xclip holds, painted
# within a few seconds and saved whole).
set(area_journeys replace_all_regexp)
