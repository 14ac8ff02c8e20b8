# Journeys of the archives (journeys_archives.py).
set(area_journeys unzip_arj_from_list zip_folder_from_tree)
