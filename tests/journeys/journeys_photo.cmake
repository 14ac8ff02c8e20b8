# Journeys of the picture window (journeys_photo.py).
set(area_journeys picture_auto_darkroom picture_tools save_copy_as_type crop_band_leaves_nothing)
