# The zoini(1) manual page, made at build time from docs/zoini.md (the one
# text of the manual) by go-md2man, Debian's package of that name, through
# cmake/md2man.cmake, and installed to share/man/man1. Without go-md2man the
# page is left out, with a note.
find_program(ZOUT_GO_MD2MAN go-md2man)
if(ZOUT_GO_MD2MAN)
  set(ZOUT_ZOINI_PAGE ${CMAKE_CURRENT_BINARY_DIR}/man/zoini.1)
  add_custom_command(OUTPUT ${ZOUT_ZOINI_PAGE}
    COMMAND ${CMAKE_COMMAND} -DMD2MAN=${ZOUT_GO_MD2MAN} -DIN=${PROJECT_SOURCE_DIR}/docs/zoini.md
      -DOUT=${ZOUT_ZOINI_PAGE} -DSOURCE=zoini\ ${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/md2man.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/zoini.md ${PROJECT_SOURCE_DIR}/cmake/md2man.cmake VERBATIM)
  add_custom_target(zoini_man ALL DEPENDS ${ZOUT_ZOINI_PAGE})
  install(FILES ${ZOUT_ZOINI_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "go-md2man not found: the zoini(1) manual page is left out (apt-get install go-md2man)")
endif()
