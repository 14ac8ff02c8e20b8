# Journeys of the archive view's faults and keys (journeys_archivefaults.py).
set(area_journeys damaged_zip_entry_says_why archive_view_ctrl_a damaged_archives_say_so
    cut_arj_says_it_ends_early)
