# Journeys of damaged pictures (journeys_imaging.py).
set(area_journeys cut_short_jpeg_shows_its_rows)
