# Journeys of burning (journeys_burn.py).
set(area_journeys burn_selection_to_image)
