# Keys and the keyboard focus (journeys_keyroute.py). The journeys that press every key in every
# window (keys_in_the_ftp_panes, keys_in_the_search_form, keys_in_the_resource_viewer) press
# hundreds of keys: they run against the release Orvix (tests/journeys/CMakeLists.txt), and so
# does keys_go_to_the_focused_window (every viewer, the address box, the list and the folder tree).
set(area_journeys find_current_files_folder html_page_bar_copy)
