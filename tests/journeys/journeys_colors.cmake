# Journeys of the colour choosers and the picture Save As dialog (journeys_colors.py).
set(area_journeys save_as_preview)
