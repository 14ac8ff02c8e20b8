# TextavoX ended by SIGTERM with a dialog of its own open (journeys_textavox_term.py).
set(area_journeys textavox_terminate_with_dialog_open)
