# Warnings that hold for every target of our own (third-party headers are included as system headers).
function(sulcara_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Werror -Wshadow -Wformat=2 -Wformat-security -Wno-error=deprecated-declarations)
  if(NOT SULCARA_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_definitions(${target} PRIVATE _FORTIFY_SOURCE=2)
  endif()
endfunction()
