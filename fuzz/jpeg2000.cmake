# The JPEG 2000 reader adapter (OpenJPEG underneath) on untrusted bytes, as JP2 and as code stream.
sulcara_add_fuzzer(jpeg2000_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/jpeg2000_fuzzer.cpp
  LIBS sulcara_formats
  SEEDER ${CMAKE_CURRENT_SOURCE_DIR}/jpeg2000_seeder.cpp
  REGRESSIONS ${CMAKE_CURRENT_SOURCE_DIR}/regressions/jpeg2000_fuzzer)
