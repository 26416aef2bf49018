# `cmake --install` as a user runs it, checked with the tools and libraries a desktop reads the
# installed files with: desktop-file-validate, update-mime-database, update-desktop-database,
# QMimeDatabase, and the thumbnailer entry run the way a file manager runs it.
find_package(Qt6 REQUIRED COMPONENTS Core Gui)
include(GNUInstallDirs)

# QMimeDatabase reads the MIME directories once per process, so the test asks a fresh one.
add_executable(sulcara_mime_probe ${CMAKE_CURRENT_LIST_DIR}/mime_probe.cpp)
target_link_libraries(sulcara_mime_probe PRIVATE Qt6::Core)
sulcara_warnings(sulcara_mime_probe)

sulcara_add_gtest(platform_install_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/install_test.cpp
  LIBS sulcara_formats Qt6::Gui
  LABELS platform)
target_compile_definitions(platform_install_tests PRIVATE
  SULCARA_CMAKE="${CMAKE_COMMAND}" SULCARA_BUILD_DIR="${PROJECT_BINARY_DIR}"
  SULCARA_MIME_PROBE="$<TARGET_FILE:sulcara_mime_probe>"
  SULCARA_WITH_WINDOW=$<BOOL:$<TARGET_EXISTS:veltrano-sulcara>>
  SULCARA_PLUGIN_PROBE="$<TARGET_FILE:wsq_plugin_probe>"
  SULCARA_PLUGIN_DIR="${CMAKE_INSTALL_LIBDIR}/qt6/plugins"
  SULCARA_PRIVATE_PROGRAM_DIR="${SULCARA_LIBEXECDIR}")
add_dependencies(platform_install_tests sulcara_mime_probe sulcara-convert wsq_plugin_probe sulcara_wsq_plugin)
if(TARGET veltrano-sulcara)
  add_dependencies(platform_install_tests veltrano-sulcara)
endif()
