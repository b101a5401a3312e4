# cmake --install build --prefix DIR puts the programs in DIR/bin, their content in
# DIR/share/skarvel/content (the written content first, the built content over it), and the
# desktop entry and icons where desktop menus look (DIR/share/applications, DIR/share/icons).
# Everything is found relative to the programs, so the folder may be moved after installing.
include(GNUInstallDirs)

foreach(_program skarvel skarvel-sim skarvel-server skarvel-tool)
  if(TARGET ${_program})
    install(TARGETS ${_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

set(SKARVEL_INSTALL_CONTENT_DIR ${CMAKE_INSTALL_DATADIR}/skarvel/content)
# The SVG sources of the art are build inputs; their pictures come with the built content.
install(DIRECTORY ${SKARVEL_SOURCE_CONTENT_DIR}/ DESTINATION ${SKARVEL_INSTALL_CONTENT_DIR}
        PATTERN "art" EXCLUDE)
install(DIRECTORY ${SKARVEL_GENERATED_CONTENT_DIR}/ DESTINATION ${SKARVEL_INSTALL_CONTENT_DIR}
        PATTERN "*.tmp" EXCLUDE)

set(_desktop ${CMAKE_SOURCE_DIR}/apps/skarvel/desktop)
install(FILES ${_desktop}/skarvel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_desktop}/skarvel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The icon at the sizes menus and panels ask for, drawn from the SVG at build time.
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  set(_icons "")
  foreach(_size 16 24 32 48 64 128 256 512)
    set(_png ${CMAKE_BINARY_DIR}/icons/${_size}x${_size}/skarvel.png)
    add_custom_command(OUTPUT ${_png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${_size}x${_size}
      COMMAND ${RSVG_CONVERT} -w ${_size} -h ${_size} -o ${_png}.tmp ${_desktop}/skarvel.svg
      COMMAND ${CMAKE_COMMAND} -E rename ${_png}.tmp ${_png}
      DEPENDS ${_desktop}/skarvel.svg
      COMMENT "Drawing the ${_size}x${_size} icon")
    list(APPEND _icons ${_png})
    install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
  endforeach()
  add_custom_target(icons ALL DEPENDS ${_icons})
endif()

if(SKARVEL_BUILD_TESTS)
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
  if(DESKTOP_FILE_VALIDATE)
    add_test(NAME desktop.entry_is_valid COMMAND ${DESKTOP_FILE_VALIDATE} ${_desktop}/skarvel.desktop)
    # It prints hints and warnings too; any output is something to fix.
    set_tests_properties(desktop.entry_is_valid PROPERTIES FAIL_REGULAR_EXPRESSION ".")
  else()
    message(STATUS "desktop-file-validate not found (package desktop-file-utils): the desktop entry is not checked")
  endif()
endif()
