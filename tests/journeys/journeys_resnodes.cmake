# The resource viewer over a program file with every kind of resource (journeys_resnodes.py).
set(area_journeys resview_every_node)
