# The FTP server's command parser and path resolver on any bytes: every line a client could send,
# with the paths it names resolved against a small served folder that has a link out of it.
sulcara_add_fuzzer(ftp_command_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ftp_command_fuzzer.cpp
  LIBS sulcara_ftp
  SEEDER ${CMAKE_CURRENT_SOURCE_DIR}/ftp_command_seeder.cpp)
