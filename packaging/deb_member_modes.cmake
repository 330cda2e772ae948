# Run by cpack after it made the Debian package (CPACK_POST_BUILD_SCRIPTS):
# cpack gives the package's three ar members the modes its umask gave their
# files, so that two builds under different umasks differ; they are set to
# 0644, as dpkg-deb writes them. Each member's header is 60 bytes of text:
# the mode is 8 bytes at 40, the size 10 bytes at 48; the data follows,
# padded to an even length.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" size)
  file(WRITE "${package}.mode" "100644  ")
  set(offset 8)
  while(offset LESS size)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 40 8 mode)
    string(SUBSTRING "${header}" 48 10 length)
    string(STRIP "${length}" length)
    if(NOT mode MATCHES "^100[0-7][0-7][0-7]  $" OR NOT length MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: not an ar member at byte ${offset}")
    endif()
    math(EXPR mode_offset "${offset} + 40")
    execute_process(COMMAND dd "of=${package}" bs=1 seek=${mode_offset} conv=notrunc status=none
                    INPUT_FILE "${package}.mode" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${package}: cannot set the mode of the member at byte ${offset}")
    endif()
    math(EXPR offset "${offset} + 60 + ${length} + ${length} % 2")
  endwhile()
  file(REMOVE "${package}.mode")
endforeach()
