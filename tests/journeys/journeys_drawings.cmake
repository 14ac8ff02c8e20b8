# Journeys of CGM and WPG drawings (journeys_drawings.py).
set(area_journeys drawing_view_copy_print)
