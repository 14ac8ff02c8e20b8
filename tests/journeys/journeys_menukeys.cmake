# Keys and bar commands that reached more than one window (journeys_menukeys.py).
set(area_journeys alt_e_in_a_viewer_starts_the_editor_only html_page_paste_and_save
  hex_print_directly_from_its_menu rtf_paste_special_asks_cleanly
  locked_folder_says_why ftp_locked_folder_says_why
  rtf_save_as_proposes_its_own_file)
