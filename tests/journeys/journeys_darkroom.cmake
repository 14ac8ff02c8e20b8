# Journeys of the Darkroom and the Navigator (journeys_darkroom.py).
set(area_journeys darkroom_buttons_and_tunings navigator_frame_and_presets darkroom_buttons_jpeg_gif)
