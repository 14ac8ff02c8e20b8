# Journeys of damaged pictures (journeys_imaging.py).
set(area_journeys cut_short_jpeg_shows_its_rows damaged_and_icon_pictures_open_as_pictures)
