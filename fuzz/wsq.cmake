sulcara_add_fuzzer(wsq_decode_fuzz SOURCES wsq_decode_fuzz.cpp LIBS sulcara_wsq SEEDER wsq_seeder.cpp)
sulcara_add_fuzzer(pgm_fuzz SOURCES pgm_fuzz.cpp LIBS sulcara_formats SEEDER pgm_seeder.cpp)
