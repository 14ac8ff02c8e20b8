# Journeys of the picture window's commands sent by the main window (journeys_picturecmd.py).
set(area_journeys picture_zoom_keys picture_send_mail)
