# Runs inside `cmake --install`: writes the thumbnailer entry with the converter's installed path
# and installs it.  CMAKE_INSTALL_PREFIX is the prefix given to that command.
foreach(sulcara_dir BINDIR DATADIR)
  set(sulcara_relative "${SULCARA_THUMBNAILER_${sulcara_dir}}")
  if(IS_ABSOLUTE "${sulcara_relative}")
    set(sulcara_full_${sulcara_dir} "${sulcara_relative}")
  else()
    set(sulcara_full_${sulcara_dir} "${CMAKE_INSTALL_PREFIX}/${sulcara_relative}")
  endif()
endforeach()

set(SULCARA_THUMBNAILER_TRY_EXEC "${sulcara_full_BINDIR}/sulcara-convert")
# File managers split Exec into words as a shell would: a path with spaces is quoted.  Characters
# that would need escaping as well (inside the entry and again inside the quotes) are not worth
# the risk of a thumbnailer that runs something else; such an install goes without thumbnails.
if(SULCARA_THUMBNAILER_TRY_EXEC MATCHES "[\"`$\\\\%\n]")
  message(WARNING "No WSQ thumbnailer: its entry cannot name ${SULCARA_THUMBNAILER_TRY_EXEC} safely")
  return()
endif()
set(SULCARA_THUMBNAILER_EXEC "${SULCARA_THUMBNAILER_TRY_EXEC}")
if(SULCARA_THUMBNAILER_EXEC MATCHES "[^A-Za-z0-9_./+-]")
  set(SULCARA_THUMBNAILER_EXEC "\"${SULCARA_THUMBNAILER_EXEC}\"")
endif()

# Written under a folder of its own for each destination (and removed again), so that installs
# into several prefixes at once do not write the same file.
string(SHA1 sulcara_destination "$ENV{DESTDIR}${sulcara_full_DATADIR}")
set(sulcara_entry "${SULCARA_THUMBNAILER_WORK_DIR}/${sulcara_destination}/${SULCARA_THUMBNAILER_NAME}")
configure_file("${SULCARA_THUMBNAILER_TEMPLATE}" "${sulcara_entry}" @ONLY)
file(INSTALL DESTINATION "${sulcara_full_DATADIR}/thumbnailers" TYPE FILE FILES "${sulcara_entry}")
file(REMOVE_RECURSE "${SULCARA_THUMBNAILER_WORK_DIR}/${sulcara_destination}")
