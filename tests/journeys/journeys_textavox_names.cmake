# TextavoX with a file whose name is not UTF-8 and with UTF-16 texts (journeys_textavox_names.py).
set(area_journeys textavox_latin1_name textavox_utf16_text)
