# Names that are not UTF-8 coming back from choosers and path boxes (journeys_namesback.py).
set(area_journeys names_come_back_as_proposed)
