sulcara_add_bench(wsq_bench SOURCES wsq_bench.cpp alloc_counter.cpp LIBS sulcara_wsq sulcara_formats)
