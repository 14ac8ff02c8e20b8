# Saves near the program's temporary folder (journeys_tempsaves.py).
set(area_journeys copy_never_proposed_where_it_is_removed)
