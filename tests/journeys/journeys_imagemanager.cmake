# Journeys of the Image Manager (journeys_imagemanager.py).
set(area_journeys image_manager_rotate_and_sound)
