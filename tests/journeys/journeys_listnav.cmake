# Journeys of list pane navigation (journeys_listnav.py).
set(area_journeys address_box_keeps_its_keys)
