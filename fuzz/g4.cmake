# The Group 4 decompressor on any bytes (the last four choose the raster size); whatever decodes
# cleanly is coded again and must come back the same.  Seeds are streams of our own compressor.
sulcara_add_fuzzer(g4_decode_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/g4_decode_fuzzer.cpp
  LIBS sulcara_g4
  SEEDER ${CMAKE_CURRENT_SOURCE_DIR}/g4_seeder.cpp
  REGRESSIONS ${PROJECT_SOURCE_DIR}/tests/g4/crashers)
target_sources(g4_decode_fuzzer_seeder PRIVATE ${PROJECT_SOURCE_DIR}/tests/g4/g4_test_raster.cpp)
target_include_directories(g4_decode_fuzzer_seeder PRIVATE ${PROJECT_SOURCE_DIR}/tests/g4)

# Type-8 data files as the open reads them: any bytes as either data form, and as side-file text.
sulcara_add_fuzzer(g4_type8_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/g4_type8_fuzzer.cpp
  LIBS sulcara_formats
  SEEDER ${CMAKE_CURRENT_SOURCE_DIR}/g4_type8_seeder.cpp
  REGRESSIONS ${CMAKE_CURRENT_SOURCE_DIR}/regressions/g4_type8_fuzzer)
