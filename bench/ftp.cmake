# One client fetching a 200 MB file over loopback from sulcara-ftpd, beside the same client
# fetching it from Python's http.server in the same run.
if(TARGET sulcara-ftpd)
  find_package(Qt6 REQUIRED COMPONENTS Core Network)
  sulcara_add_bench(ftp_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ftp_bench.cpp LIBS Qt6::Core Qt6::Network)
  target_compile_definitions(ftp_bench PRIVATE SULCARA_FTPD="$<TARGET_FILE:sulcara-ftpd>")
  add_dependencies(ftp_bench sulcara-ftpd)
endif()
