# The FTP file view's journeys (journeys_ftp.py): replace questions, links, transfer mode, opened rows,
# Publish, and keys pressed in the site tree.
set(area_journeys ftp_download_replace ftp_link_download ftp_upload_replace ftp_ascii_mode ftp_open_edit ftp_publish
    ftp_tree_keys)
