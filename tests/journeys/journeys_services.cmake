set(area_journeys ftp_log_file)
