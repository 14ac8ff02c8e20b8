# Orvix ended by SIGTERM with a print dialog open (journeys_orvixterm.py).
set(area_journeys orvix_terminate_with_print_dialog_open)
