# Journeys of a picture that takes long to read (journeys_pictureopen.py).
set(area_journeys slow_picture_opens_aside_and_esc_stops)
