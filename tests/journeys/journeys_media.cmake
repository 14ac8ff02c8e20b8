# Sounds and videos in the preview (journeys_media.py).
set(area_journeys wave_plays_with_its_format video_plays_in_the_window animated_gif_plays_and_copies_a_frame)
