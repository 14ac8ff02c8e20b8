# Journeys of failures as a user meets them (journeys_failures.py).
set(area_journeys list_failures_on_screen print_without_printer organize_names_stay_inside)
