# Run by cpack after it made a package (CPACK_POST_BUILD_SCRIPTS): the source
# tarball is written again from the staged files with GNU tar, so that it is
# the same bytes whoever builds it. cpack would record the builder's user
# and group and leave out the top folder; here every member is root/root
# (0/0), as in the Debian package, the top folder has its member, the names
# are sorted, every time is SOURCE_DATE_EPOCH, and gzip stores no name or
# time. The modes are those the staging gave (packaging/staged_modes.cmake).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "-Source\\.tar\\.gz$")
    continue()
  endif()
  find_program(zymro_tar tar)
  find_program(zymro_gzip gzip)
  if(NOT zymro_tar OR NOT zymro_gzip)
    message(FATAL_ERROR "the source package needs tar and gzip")
  endif()
  set(zymro_time "")
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(zymro_time "--mtime=@$ENV{SOURCE_DATE_EPOCH}")
  endif()
  execute_process(
    COMMAND "${zymro_tar}" -C "${CPACK_TOPLEVEL_DIRECTORY}" --format=gnu --sort=name --hard-dereference
            --owner=root:0 --group=root:0 ${zymro_time} -cf - "${CPACK_PACKAGE_FILE_NAME}"
    COMMAND "${zymro_gzip}" -9n
    OUTPUT_FILE "${package}.new" RESULTS_VARIABLE zymro_statuses)
  if(NOT zymro_statuses STREQUAL "0;0")
    message(FATAL_ERROR "cannot write ${package} again from ${CPACK_TOPLEVEL_DIRECTORY}")
  endif()
  file(RENAME "${package}.new" "${package}")
endforeach()
