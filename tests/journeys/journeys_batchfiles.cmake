# Journeys of the file batch tools (journeys_batchfiles.py).
set(area_journeys rename_files_and_undo change_file_properties_and_undo organize_by_date)
