# File names that are not UTF-8, and long ones, where the program shows them (journeys_names.py).
set(area_journeys names_shown_everywhere)
