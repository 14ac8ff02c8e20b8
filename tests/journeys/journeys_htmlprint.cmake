# A web page printed through the print sheet's HTML option (journeys_htmlprint.py).
set(area_journeys print_html_through_sheet)
