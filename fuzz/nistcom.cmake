# NISTCOM comment text parser and the search for the block in a file.
sulcara_add_fuzzer(nistcom_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/nistcom_fuzzer.cpp
  LIBS sulcara_wsq
  SEEDER ${CMAKE_CURRENT_SOURCE_DIR}/nistcom_seeder.cpp
  REGRESSIONS ${CMAKE_CURRENT_SOURCE_DIR}/regressions/nistcom_fuzzer)
