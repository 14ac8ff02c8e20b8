# What the preference sheet's settings do after OK (journeys_prefeffects.py).
set(area_journeys preference_splash_and_one_instance preference_size_limit preference_raw_format)
