# Replace All with a regular expression in TextavoX: 1 MB against sed -E, 100 MB stopped with Esc
# and undone (journeys_replaceall.py).
set(area_journeys replace_all_regexp)
