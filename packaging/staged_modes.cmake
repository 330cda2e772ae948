# Run by cpack once it has staged a package's files (CPACK_PRE_BUILD_SCRIPTS),
# for the Debian package and the source tarball alike: every member gets the
# mode Debian expects whatever the umask of the build or of the checkout,
# 0755 for a directory and a file its owner may run, 0644 for any other file.
# Symbolic links keep theirs.
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}")
  message(FATAL_ERROR "no staged files at '${CPACK_TEMPORARY_DIRECTORY}'")
endif()
foreach(zymro_modes "-type;d;-exec;chmod;0755" "-type;f;-perm;-u+x;-exec;chmod;0755"
                    "-type;f;!;-perm;-u+x;-exec;chmod;0644")
  execute_process(COMMAND find "${CPACK_TEMPORARY_DIRECTORY}" ${zymro_modes} "{}" "+"
                  RESULT_VARIABLE zymro_status)
  if(NOT zymro_status EQUAL 0)
    message(FATAL_ERROR "cannot set the modes of the staged files in ${CPACK_TEMPORARY_DIRECTORY}")
  endif()
endforeach()
