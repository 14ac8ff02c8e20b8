# Journeys of the picture effects' shared rules (journeys_effects.py).
set(area_journeys masked_picture_checkerboard)
