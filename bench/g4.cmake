# Group 4 coding and decoding, ours side by side with libtiff's codec on the same rasters.
find_package(TIFF REQUIRED)
sulcara_add_bench(g4_bench
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/g4_bench.cpp
    ${PROJECT_SOURCE_DIR}/tests/g4/g4_test_raster.cpp
    ${PROJECT_SOURCE_DIR}/tests/g4/g4_tiff_memory.cpp
  LIBS sulcara_g4 TIFF::TIFF)
target_include_directories(g4_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/g4)
