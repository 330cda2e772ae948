# Run by cmake --install before the files go in and after (install(SCRIPT)),
# with zymro_install_folders the folders they go to. CMake makes a missing
# folder with mode 0755 less the umask, so under umask 077 the programs'
# folders, manual pages and completion would be 0700, closed to every other
# user. The folders missing before are made 0755 after; any folder that was
# there already (a system's /usr/local/share, say) keeps its mode.
if(NOT DEFINED zymro_made_folders)
  set(zymro_made_folders "")
  foreach(zymro_folder IN LISTS zymro_install_folders)
    if(NOT IS_ABSOLUTE "${zymro_folder}")
      set(zymro_folder "${CMAKE_INSTALL_PREFIX}/${zymro_folder}")
    endif()
    set(zymro_folder "$ENV{DESTDIR}${zymro_folder}")
    while(NOT EXISTS "${zymro_folder}" AND NOT IS_SYMLINK "${zymro_folder}")
      list(APPEND zymro_made_folders "${zymro_folder}")
      get_filename_component(zymro_parent "${zymro_folder}" DIRECTORY)
      if(zymro_parent STREQUAL zymro_folder)
        break()
      endif()
      set(zymro_folder "${zymro_parent}")
    endwhile()
  endforeach()
else()
  foreach(zymro_folder IN LISTS zymro_made_folders)
    if(IS_DIRECTORY "${zymro_folder}" AND NOT IS_SYMLINK "${zymro_folder}")
      file(CHMOD "${zymro_folder}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
           GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
  unset(zymro_made_folders)
endif()
