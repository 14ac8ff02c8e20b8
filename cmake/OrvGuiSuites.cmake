# Run by CTest (a TEST_INCLUDE_FILES script of orv_add_gtest): lists the suites of a toolkit test
# program and writes one test a suite into CTEST_FILE, or one test a case for the suites named in
# ISOLATED. Variables: PROGRAM, EXECUTOR (a list), WORKDIR, SHARE, ISOLATED (a list), LOCK (a
# resource lock or nothing), CTEST_FILE.
#
# The cases of a suite share a process and its X server: starting a sanitized toolkit program with
# a server of its own costs about 0.6 processor-seconds, which one process a case paid 400 times.
# A suite whose cases need a fresh toolkit each is named in ISOLATED.


execute_process(COMMAND ${EXECUTOR} "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}" TIMEOUT 60 RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
  # A program that cannot list its cases is one failing test, with what it printed.
  string(MAKE_C_IDENTIFIER "${PROGRAM}" id)
  file(WRITE "${CTEST_FILE}" "add_test([==[${PROGRAM}_cannot_list_its_tests]==] \"${PROGRAM}\" --gtest_list_tests)\n"
       "set_tests_properties([==[${PROGRAM}_cannot_list_its_tests]==] PROPERTIES LABELS gui RESOURCE_GROUPS cpu:${SHARE})\n")
  return()
endif()

set(out "")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  # "Suite." or "Prefix/Suite.  # TypeParam = ...", then "  Case" or "  Case  # GetParam() = ...".
  string(REGEX REPLACE "  #.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(FIND ISOLATED "${suite}" at)
    set(isolated OFF)
    if(at GREATER -1)
      set(isolated ON)
    endif()
    set(names "")
    if(NOT isolated)
      list(APPEND names "${suite}")
      set(filter "${suite}.*")
    endif()
  elseif(isolated AND line MATCHES "^  ([^ ]+)$")
    set(names "${suite}.${CMAKE_MATCH_1}")
    set(filter "${suite}.${CMAKE_MATCH_1}")
  else()
    continue()
  endif()
  foreach(name IN LISTS names)
    set(command "")
    foreach(part IN LISTS EXECUTOR)
      string(APPEND command " [==[${part}]==]")
    endforeach()
    string(APPEND out "add_test([==[${name}]==]${command} [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n")
    string(APPEND out "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] "
                      "LABELS gui RESOURCE_GROUPS cpu:${SHARE}")
    if(LOCK)
      string(APPEND out " RESOURCE_LOCK [==[${LOCK}]==]")
    endif()
    if(NOT name STREQUAL suite)
      # A case alone that skipped is shown as skipped. (Not for a suite: CTest would count a suite
      # with one skipped case as skipped even where another case failed.)
      string(APPEND out " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
    endif()
    string(APPEND out ")\n")
  endforeach()
  set(names "")
endforeach()
file(WRITE "${CTEST_FILE}" "${out}")
