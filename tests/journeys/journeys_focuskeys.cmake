# Keys pressed in the panes with a viewer open beside them (journeys_focuskeys.py).
set(area_journeys editing_keys_stay_in_the_panes)
