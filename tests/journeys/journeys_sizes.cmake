# Size and count texts in the status bar, and the FTP client's sounds (journeys_sizes.py).
set(area_journeys list_selection_counts ftp_sounds_and_counts archive_totals)
