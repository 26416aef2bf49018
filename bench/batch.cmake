# The converter engine over real prints: one worker beside two, and the engine's own cost per file.
sulcara_add_bench(batch_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/batch_bench.cpp LIBS sulcara_batch sulcara_formats)
