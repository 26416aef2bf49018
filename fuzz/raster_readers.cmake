# The TGA and 16-bit BMP readers (stb_image underneath, compiled into our library) on untrusted bytes.
sulcara_add_fuzzer(raster_readers_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/raster_readers_fuzzer.cpp
  LIBS sulcara_formats
  SEEDER ${CMAKE_CURRENT_SOURCE_DIR}/raster_readers_seeder.cpp
  REGRESSIONS ${CMAKE_CURRENT_SOURCE_DIR}/regressions/raster_readers_fuzzer)
