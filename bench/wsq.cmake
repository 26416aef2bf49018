sulcara_add_bench(wsq_bench SOURCES wsq_bench.cpp card.cpp alloc_counter.cpp LIBS sulcara_wsq sulcara_formats)
# The card as files, for whole-process comparisons (card_vs_openjpeg.sh).
sulcara_add_bench(make_card SOURCES make_card.cpp card.cpp LIBS sulcara_wsq sulcara_formats)
