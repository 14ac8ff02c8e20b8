# Journeys of printing (journeys_print.py).
set(area_journeys print_files_to_cups print_cursor_from_preview print_sheet_close_and_print_job
  photo_print_contact_sheet)
