# Real keys in every window that takes the keyboard focus, with viewers of each kind open
# (journeys_keyroute.py). Hundreds of key presses: run against the release Orvix only
# (tests/journeys/CMakeLists.txt), where they take a few minutes.
set(area_journeys find_current_files_folder html_page_bar_copy)
