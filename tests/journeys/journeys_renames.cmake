# Names that are not UTF-8 typed around in place and proposed by the FTP folder question (journeys_renames.py).
set(area_journeys in_place_renames_keep_name_bytes tree_rename_keeps_name_bytes ftp_download_folders_into_a_remembered_name)
