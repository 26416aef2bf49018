# The WSQ decode adapter on any bytes; seeds are files of our own encoder plus byte-level variants
# (comments in every position, several Huffman tables, other filter lengths, truncations).
sulcara_add_fuzzer(wsq_decode_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wsq_decode_fuzz.cpp
  LIBS sulcara_wsq
  SEEDER ${CMAKE_CURRENT_SOURCE_DIR}/wsq_seeder.cpp
  REGRESSIONS ${PROJECT_SOURCE_DIR}/tests/wsq/crashers)

# The binary grey map reader on any bytes.
sulcara_add_fuzzer(pgm_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pgm_fuzz.cpp
  LIBS sulcara_formats
  SEEDER ${CMAKE_CURRENT_SOURCE_DIR}/pgm_seeder.cpp
  REGRESSIONS ${CMAKE_CURRENT_SOURCE_DIR}/regressions/pgm_fuzz)
