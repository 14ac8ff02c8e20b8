# The slideshow's fade-in read back from the screen (journeys_fade.py).
set(area_journeys slideshow_fade_grows_brighter)
