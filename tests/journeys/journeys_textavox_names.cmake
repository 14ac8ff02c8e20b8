# TextavoX with a file whose name is not UTF-8 (journeys_textavox_names.py).
set(area_journeys textavox_latin1_name)
