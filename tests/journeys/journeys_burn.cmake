# Journeys of burning (journeys_burn.py).
set(area_journeys burn_selection_to_image second_burn_replaces_a_file_of_the_first)
