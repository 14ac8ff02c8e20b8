# A program file and a video printed as pictures (journeys_printkinds.py).
set(area_journeys print_program_icon_from_list print_video_frame_from_preview)
