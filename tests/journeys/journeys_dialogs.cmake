# The small dialogs and controls reached in the running Orvix (journeys_dialogs.py).
set(area_journeys dialogs_ftp_new_folder dialogs_thumbnail_slider dialogs_photo_cd_size)
