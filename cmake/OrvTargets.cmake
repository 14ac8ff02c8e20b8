# Helpers that keep the core/gui split: core targets never see wx include paths or flags;
# gui targets get them per target, with a precompiled wx header.

# Unity builds: a target's sources compile in batches, each batch one translation unit, so the
# headers they share (the toolkit's, the standard library's, gtest's) are parsed once a batch
# instead of once a source. ORV_UNITY switches it for every target made through the helpers below;
# orv_unity() also serves targets made by hand. Targets whose sources do not yet compile together
# stay separate through ORV_UNITY_OFF; single sources that cannot share a unit through the source
# property SKIP_UNITY_BUILD_INCLUSION, set beside the target or listed in ORV_UNITY_SKIP_<target>
# (paths relative to the source tree).
set(ORV_UNITY_BATCH_SIZE 16 CACHE STRING "Sources in one unity batch")
include(OrvUnityExceptions)

# orv_unity(<target>)
function(orv_unity target)
  if(NOT ORV_UNITY OR target IN_LIST ORV_UNITY_OFF)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                             UNITY_BUILD_BATCH_SIZE ${ORV_UNITY_BATCH_SIZE})
  foreach(src IN LISTS ORV_UNITY_SKIP_${target})
    set_source_files_properties("${CMAKE_SOURCE_DIR}/${src}" TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# orv_core_library(<name> DIR <folder> [LIBS ...])
# A static library of every .cpp below <folder>, except its gui/ and core/ subfolders.
function(orv_core_library name)
  cmake_parse_arguments(A "" "DIR" "LIBS;EXCLUDE" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${A_DIR}/*.cpp" "${A_DIR}/*.c")
  list(FILTER srcs EXCLUDE REGEX "${A_DIR}/(gui|core)/")
  foreach(ex IN LISTS A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  orv_unity(${name})
endfunction()

# orv_use_wx(<target> [PCH])
function(orv_use_wx target)
  cmake_parse_arguments(A "PCH" "" "" ${ARGN})
  target_include_directories(${target} SYSTEM PUBLIC ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${target} PUBLIC ${wxWidgets_DEFINITIONS} $<$<CONFIG:Debug>:${wxWidgets_DEFINITIONS_DEBUG}>)
  target_compile_options(${target} PUBLIC ${wxWidgets_CXX_FLAGS})
  target_link_libraries(${target} PUBLIC ${wxWidgets_LIBRARIES})
  if(A_PCH)
    target_precompile_headers(${target} PRIVATE <wx/wxprec.h>)
  endif()
endfunction()

# orv_gui_library(<name> DIR <folder> [LIBS ...])
# A static library of every .cpp below <folder> (a gui/ folder, or a program folder).
function(orv_gui_library name)
  cmake_parse_arguments(A "" "DIR" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${A_DIR}/*.cpp")
  list(FILTER srcs EXCLUDE REGEX "${A_DIR}/core/")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  orv_use_wx(${name} PCH)
  orv_unity(${name})
endfunction()

# orv_add_xrc(<target> <init function> <xrc file>)
# Compiles an XRC file into C++ with wxrc (the function <init function>() loads it) and adds the
# result to <target>.
function(orv_add_xrc target init xrc)
  find_program(ORV_WXRC NAMES wxrc wxrc-3.2 REQUIRED)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${init}.cpp")
  get_filename_component(name "${xrc}" NAME)
  add_custom_command(OUTPUT "${out}"
    COMMAND "${ORV_WXRC}" -c -n ${init} -o "${out}" "${xrc}"
    DEPENDS "${xrc}"
    COMMENT "XRC resources of ${name}")
  target_sources(${target} PRIVATE "${out}")
  # The generated file compiles alone: it names its data and functions after nothing but the
  # order of the files it holds.
  set_source_files_properties("${out}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Test runs share the processors by what each test keeps busy: test.sh hands ctest a resource
# "cpu" of 100 slots a processor (a resource spec file) and lets more tests run at once than there
# are processors, so tests that mostly wait (a journey waits on the program and its X server most
# of its time) run beside those that compute instead of leaving a processor idle. Each test names
# the hundredths of a processor it needs; a ctest run without the spec file ignores them.
# Toolkit tests run on an X server of their own (tests/support/own-display): a window of one test
# never takes the keyboard focus or the pointer's grab from another.
set(ORV_TEST_CPU_COMPUTE 100) # a program that computes throughout
set(ORV_TEST_CPU_GUI 50) # a toolkit suite a process: its start computes, the cases mostly wait
set(ORV_TEST_CPU_JOURNEY 70) # the real program driven on an X server: it waits for the screen, but
# its sanitized program, X server and OCR together keep most of a processor busy, and at 17 journeys
# on eight processors picture and FTP journeys failed that pass in smaller groups

# orv_test_cpu(<hundredths of a processor> <test>...)
function(orv_test_cpu share)
  set_tests_properties(${ARGN} PROPERTIES RESOURCE_GROUPS "cpu:${share}")
endfunction()

# The command that runs a program on an X server of its own.
set(ORV_OWN_DISPLAY "${CMAKE_SOURCE_DIR}/tests/support/own-display")

# orv_add_gtest(<name> LABEL core|gui [LOCK <resource>] [SHARDS <n>] [ISOLATE <suite>...]
#               SOURCES ... LIBS ...)
# One test program with the label: a gui program as one CTest test per suite (per case for the
# suites named in ISOLATE), a core program as <n> CTest tests (its shards). Tests of programs
# naming the same LOCK never run at the same time.
function(orv_add_gtest name)
  cmake_parse_arguments(A "" "LABEL;LOCK;SHARDS" "SOURCES;LIBS;ISOLATE" ${ARGN})
  if(NOT A_LABEL)
    set(A_LABEL core)
  endif()
  # Sources that several test programs share are compiled once, into the object library
  # registered for them (orv_shared_test_source); a program listing one links that library.
  get_property(shared GLOBAL PROPERTY ORV_SHARED_TEST_SOURCES)
  set(srcs)
  set(shared_libs)
  foreach(src IN LISTS A_SOURCES)
    get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(FIND shared "${abs}" at)
    if(at EQUAL -1)
      list(APPEND srcs "${src}")
    else()
      get_property(lib GLOBAL PROPERTY "ORV_SHARED_TEST_SOURCE_${abs}")
      list(APPEND shared_libs ${lib})
    endif()
  endforeach()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${shared_libs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/bin")
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock orv_testsupport)
  orv_unity(${name})
  # The tests and the tools they compare with (bsdtar, unzip...) read and write UTF-8 names: a
  # freshly installed system may have no locale set at all, where those tools refuse such names.
  set(env "ORVELLA_PROGRAM_DIR=${ORV_PROGRAM_DIR}" "ORVELLA_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
          "ORVELLA_SHARED_DIR=${CMAKE_SOURCE_DIR}/../shared" "ORV_MUTE_SOUNDS=1" "LANG=C.UTF-8")
  if(A_LABEL STREQUAL "gui")
    # GTK keeps allocations for the life of the process; leak reports there are noise.
    list(APPEND env "ASAN_OPTIONS=detect_leaks=0")
    # A toolkit assertion fails the test (tests/support/WxTestAsserts.cpp).
    if(TARGET orv_test_wxasserts)
      target_link_libraries(${name} PRIVATE orv_test_wxasserts)
    endif()
  endif()
  set(properties LABELS "${A_LABEL}")
  if(A_LOCK)
    list(APPEND properties RESOURCE_LOCK "${A_LOCK}")
  endif()
  if(A_LABEL STREQUAL "gui" AND NOT A_SHARDS)
    # Each suite of a gui program runs in a process of its own, on an X server of its own; a suite
    # named in ISOLATE runs each case in a process of its own: the toolkit and GLib keep
    # per-process state (the clipboard, the user's folders read once, top-level windows, focus)
    # that some cases must not hand the next. The suites are listed when CTest runs
    # (cmake/OrvGuiSuites.cmake), as the program's cases are only known once it is built.
    set(program "${CMAKE_BINARY_DIR}/tests/bin/${name}")
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
    set(executor "${CMAKE_COMMAND};-E;env;${env};${ORV_OWN_DISPLAY}")
    file(WRITE "${include_file}"
      "if(EXISTS [==[${program}]==])\n"
      "  if(NOT EXISTS [==[${list_file}]==] OR NOT [==[${list_file}]==] IS_NEWER_THAN [==[${program}]==]\n"
      "     OR NOT [==[${list_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
      "    set(PROGRAM [==[${program}]==])\n"
      "    set(EXECUTOR [==[${executor}]==])\n"
      "    set(WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
      "    set(SHARE ${ORV_TEST_CPU_GUI})\n"
      "    set(ISOLATED [==[${A_ISOLATE}]==])\n"
      "    set(LOCK [==[${A_LOCK}]==])\n"
      "    set(CTEST_FILE [==[${list_file}]==])\n"
      "    include([==[${CMAKE_SOURCE_DIR}/cmake/OrvGuiSuites.cmake]==])\n"
      "  endif()\n"
      "  include([==[${list_file}]==])\n"
      "else()\n"
      "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
    return()
  endif()
  # A core test program runs as a few processes, each taking one shard of its cases: starting
  # an instrumented program costs about half a second of processor time, which one process per
  # case paid over a thousand times. The number of shards grows with the program's sources so
  # the longest programs do not hold up a parallel run alone.
  if(NOT A_SHARDS)
    list(LENGTH A_SOURCES nsrc)
    math(EXPR A_SHARDS "(${nsrc} + 3) / 4")
    if(A_SHARDS GREATER 4)
      set(A_SHARDS 4)
    elseif(A_SHARDS LESS 1)
      set(A_SHARDS 1)
    endif()
  endif()
  math(EXPR last "${A_SHARDS} - 1")
  foreach(i RANGE ${last})
    set(test_name "${name}")
    if(A_SHARDS GREATER 1)
      set(test_name "${name}.${i}")
    endif()
    # Only failing cases print their output (GTEST_BRIEF).
    add_test(NAME ${test_name}
      COMMAND "${CMAKE_COMMAND}" -E env ${env} GTEST_BRIEF=1 GTEST_TOTAL_SHARDS=${A_SHARDS}
              GTEST_SHARD_INDEX=${i} $<TARGET_FILE:${name}>)
    set_tests_properties(${test_name} PROPERTIES ${properties})
    orv_test_cpu(${ORV_TEST_CPU_COMPUTE} ${test_name})
  endforeach()
endfunction()

# orv_shared_test_source(<object library> <source> LIBS ...)
# Compiles a source that several test programs list once; orv_add_gtest links the object library
# in place of the source.
function(orv_shared_test_source lib src)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  add_library(${lib} OBJECT "${abs}")
  target_link_libraries(${lib} PUBLIC ${A_LIBS} GTest::gtest GTest::gmock orv_testsupport)
  set_property(GLOBAL APPEND PROPERTY ORV_SHARED_TEST_SOURCES "${abs}")
  set_property(GLOBAL PROPERTY "ORV_SHARED_TEST_SOURCE_${abs}" ${lib})
endfunction()
