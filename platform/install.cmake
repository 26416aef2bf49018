# What `cmake --install BUILD --prefix P` puts in place: the programs, and the files that make a
# Linux desktop know them: a desktop entry, the WSQ MIME type, the icon and a thumbnailer entry.
# Included by the top-level CMakeLists.txt once every target exists.
include(GNUInstallDirs)

set(SULCARA_APP_ID org.veltrano.Sulcara)
set(SULCARA_DESKTOP_DIR ${CMAKE_CURRENT_LIST_DIR}/desktop)

if(TARGET veltrano-sulcara)
  install(TARGETS veltrano-sulcara RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${SULCARA_DESKTOP_DIR}/${SULCARA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${SULCARA_DESKTOP_DIR}/${SULCARA_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

install(TARGETS sulcara-convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS sulcara-convert-pictures RUNTIME DESTINATION ${SULCARA_LIBEXECDIR})
if(TARGET sulcara-ftpd)
  install(TARGETS sulcara-ftpd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${SULCARA_DESKTOP_DIR}/${SULCARA_APP_ID}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

# The thumbnailer names the converter by the absolute path it is installed at: file managers run
# thumbnailers from background services whose PATH seldom holds ~/.local/bin or another prefix.
# The path is only known once `cmake --install --prefix` runs, so the entry is written then.
install(CODE "
  set(SULCARA_THUMBNAILER_TEMPLATE \"${SULCARA_DESKTOP_DIR}/${SULCARA_APP_ID}.thumbnailer.in\")
  set(SULCARA_THUMBNAILER_NAME \"${SULCARA_APP_ID}.thumbnailer\")
  set(SULCARA_THUMBNAILER_WORK_DIR \"${CMAKE_BINARY_DIR}/platform/thumbnailer\")
  set(SULCARA_THUMBNAILER_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(SULCARA_THUMBNAILER_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/install_thumbnailer.cmake\")
")
