# Opening files and folders: failures said in words, kinds that reach their own viewers. Reading
# the screen back (OCR) takes a few seconds a message on a loaded machine: these journeys get a
# longer time-out than the shared one, and are added here with it.
set(area_journeys)
foreach(j IN ITEMS failures_said kinds_reach_their_viewers viewer_tabs_beside_the_list)
  add_test(NAME journey.${j}
    COMMAND /usr/bin/python3 "${CMAKE_CURRENT_SOURCE_DIR}/journeys.py"
            --orvix $<TARGET_FILE:Orvix> --artifacts "${CMAKE_BINARY_DIR}/journeys" ${j})
  set_tests_properties(journey.${j} PROPERTIES LABELS gui TIMEOUT 600 SKIP_REGULAR_EXPRESSION "SKIPPED:")
  orv_test_cpu(${ORV_TEST_CPU_JOURNEY} journey.${j})
endforeach()
