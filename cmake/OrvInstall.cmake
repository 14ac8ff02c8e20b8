# Installing: every deliverable into one program folder (the programs find each other, their
# help pages and libOVMessage.so beside themselves: RUNPATH $ORIGIN, never the build tree).
# `cmake --install <build> --prefix /usr` puts them in /usr/lib/Orvella, with the programs a user
# starts linked from /usr/bin.
include(GNUInstallDirs)
set(ORV_INSTALL_PROGRAM_DIR "${CMAKE_INSTALL_LIBDIR}/Orvella" CACHE STRING
    "The program folder, relative to the install prefix")

set(orv_installed)
foreach(target Orvix OrvixGui OrvixScan TextavoX TextavoXGui glvss OVEXT OVMessage orv_htmlpage orv_cups orv-pages orv-plugin-wmf orv-picture-loader)
  if(TARGET ${target})
    list(APPEND orv_installed ${target})
  endif()
endforeach()
install(TARGETS ${orv_installed}
        RUNTIME DESTINATION "${ORV_INSTALL_PROGRAM_DIR}"
        LIBRARY DESTINATION "${ORV_INSTALL_PROGRAM_DIR}" NAMELINK_SKIP)
install(DIRECTORY "${ORV_PROGRAM_DIR}/help" DESTINATION "${ORV_INSTALL_PROGRAM_DIR}" OPTIONAL)

# The programs a user starts, on the PATH as relative links into the program folder (a link
# keeps /proc/self/exe in the program folder).
foreach(program Orvix TextavoX glvss)
  if(TARGET ${program})
    install(CODE "
      set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      file(MAKE_DIRECTORY \"\${bindir}\")
      file(RELATIVE_PATH target \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\"
           \"\${CMAKE_INSTALL_PREFIX}/${ORV_INSTALL_PROGRAM_DIR}/${program}\")
      file(CREATE_LINK \"\${target}\" \"\${bindir}/${program}\" SYMBOLIC)
      message(STATUS \"Installing: \${bindir}/${program} -> \${target}\")")
  endif()
endforeach()
