# NISTCOM comment text parser and the search for the block in a file.
sulcara_add_fuzzer(nistcom_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/nistcom_fuzzer.cpp
  LIBS sulcara_wsq
  SEEDER ${CMAKE_CURRENT_SOURCE_DIR}/nistcom_seeder.cpp)
sulcara_warnings(nistcom_fuzzer)
sulcara_warnings(nistcom_fuzzer_seeder)
