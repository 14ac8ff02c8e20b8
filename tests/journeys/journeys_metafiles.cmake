# Journeys of metafiles and clipboard files (journeys_metafiles.py).
set(area_journeys emf_opens_as_picture clp_view_copy_print emf_print_asks_area_size)
