# The resolution fields of picture files: read from untrusted bytes, and set or cleared in them.
sulcara_add_fuzzer(resolution_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/resolution_fuzzer.cpp
  LIBS sulcara_formats
  SEEDER ${CMAKE_CURRENT_SOURCE_DIR}/resolution_seeder.cpp)
