# The open and save pipelines without a window: file bytes to picture and picture to file bytes.
sulcara_add_bench(pipeline_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pipeline_bench.cpp LIBS sulcara_formats)
