# Journeys of printing (journeys_print.py).
set(area_journeys print_files_text_to_cups print_cursor_from_preview)
