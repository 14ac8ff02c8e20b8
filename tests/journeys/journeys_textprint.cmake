# Text printed from Orvix's text window and from TextavoX into a PDF (journeys_textprint.py).
set(area_journeys print_text_window_to_pdf print_textavox_to_pdf)
