# Opening files and folders: failures said in words, kinds that reach their own viewers.
set(area_journeys failures_said kinds_reach_their_viewers)
