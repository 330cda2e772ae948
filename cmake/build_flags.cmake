# The compile and link flags of every build type: the hardening a distribution
# expects of the programs it ships, and the build's folders kept out of the
# output, so that the same sources built in two folders give the same bytes.
#
# The packager's own flags (CPPFLAGS, CFLAGS, CXXFLAGS and LDFLAGS at the first
# configure, or CMAKE_<LANG>_FLAGS and CMAKE_EXE_LINKER_FLAGS) come first: a
# default is added only where they say nothing about that feature, so that
# they can neither be overridden nor clash (a _FORTIFY_SOURCE defined twice is
# a warning, an error with ZYMRO_WERROR).
#
# ZYMRO_HARDENING lists what was added, for the install test to look for in
# the programs: pie relro now stack-protector stack-clash cet fortify.

include(CheckCXXCompilerFlag)

set(ZYMRO_HARDENING "")
set(zymro_user_compile_flags "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}")
set(zymro_user_link_flags "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}")

# zymro_default_flag(NAME PATTERN FLAG): FLAG for every C and C++ file unless
# the packager's flags match PATTERN or the compiler does not take it.
function(zymro_default_flag name pattern flag)
  if(zymro_user_compile_flags MATCHES "${pattern}")
    return()
  endif()
  check_cxx_compiler_flag(${flag} ZYMRO_COMPILER_HAS_${name})
  if(ZYMRO_COMPILER_HAS_${name})
    add_compile_options(${flag})
    set(ZYMRO_HARDENING ${ZYMRO_HARDENING} ${name} PARENT_SCOPE)
  endif()
endfunction()

if(ZYMRO_HARDEN)
  # Position-independent executables whatever the compiler's default; the
  # static libraries are compiled as executable code too (-fPIE, not the
  # slower -fPIC that CMake's own switch would give them).
  add_compile_options("$<$<NOT:$<IN_LIST:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY;MODULE_LIBRARY>>:-fPIE>")
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>")
  list(APPEND ZYMRO_HARDENING pie)

  if(NOT zymro_user_link_flags MATCHES "z,(no)?relro")
    add_link_options(LINKER:-z,relro)
    list(APPEND ZYMRO_HARDENING relro)
  endif()
  if(NOT zymro_user_link_flags MATCHES "z,(now|lazy)")
    add_link_options(LINKER:-z,now)
    list(APPEND ZYMRO_HARDENING now)
  endif()

  zymro_default_flag(stack-protector "-f(no-)?stack-protector" -fstack-protector-strong)
  zymro_default_flag(stack-clash "-f(no-)?stack-clash-protection" -fstack-clash-protection)
  # Indirect branch tracking and the shadow stack exist on x86-64 alone.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    zymro_default_flag(cet "-f(no-)?cf-protection" -fcf-protection)
  endif()

  # Fortified calls need the optimiser (without it the C library warns and
  # checks nothing), so they go to the build types whose flags optimise:
  # Debug (-O0 or no -O at all) goes without. The sanitizers check every
  # access themselves and intercept the plain calls, not the fortified ones,
  # so their builds go without too. Level 3 needs GCC 12 or clang 9; older
  # compilers get level 2. The compiler may define the macro itself (some
  # distributions' compilers do), hence the -U first.
  if(NOT ZYMRO_SANITIZE AND NOT ZYMRO_FUZZ AND NOT zymro_user_compile_flags MATCHES "_FORTIFY_SOURCE")
    if((CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
       OR (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 9))
      set(zymro_fortify_level 3)
    else()
      set(zymro_fortify_level 2)
    endif()
    set(zymro_optimised_configs "")
    foreach(config Debug Release RelWithDebInfo MinSizeRel ${CMAKE_BUILD_TYPE} ${CMAKE_CONFIGURATION_TYPES})
      string(TOUPPER "${config}" upper)
      # The last -O option wins, as it does on the compiler's command line.
      string(REGEX MATCHALL "(^| )-O[^ ]*" levels " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${upper}}")
      if(levels)
        list(GET levels -1 level)
        string(STRIP "${level}" level)
        if(NOT level STREQUAL "-O0")
          list(APPEND zymro_optimised_configs ${config})
        endif()
      endif()
    endforeach()
    list(REMOVE_DUPLICATES zymro_optimised_configs)
    if(zymro_optimised_configs)
      string(TOUPPER "${zymro_optimised_configs}" upper)
      string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
      if(build_type IN_LIST upper)
        list(APPEND ZYMRO_HARDENING fortify)
      endif()
      # A target with the property ZYMRO_NO_FORTIFY goes without.
      string(REPLACE ";" "," zymro_optimised_configs "${zymro_optimised_configs}")
      set(fortified "$<AND:$<CONFIG:${zymro_optimised_configs}>,$<NOT:$<BOOL:$<TARGET_PROPERTY:ZYMRO_NO_FORTIFY>>>>")
      add_compile_options("$<${fortified}:-U_FORTIFY_SOURCE>" "$<${fortified}:-D_FORTIFY_SOURCE=${zymro_fortify_level}>")
    endif()
  endif()
endif()

# The source and build folders are recorded as "." in the debugging
# information and in __FILE__: the folder a build runs in changes no byte.
# Each is mapped as CMake names it and by its real path, which the compiler
# records as its working folder where a symbolic link leads to the folder.
# The build folder comes last so that it wins when it lies inside the sources.
foreach(zymro_folder IN ITEMS "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
  file(REAL_PATH "${zymro_folder}" zymro_real_folder)
  foreach(zymro_spelling IN ITEMS "${zymro_folder}" "${zymro_real_folder}")
    add_compile_options("-ffile-prefix-map=${zymro_spelling}=.")
  endforeach()
endforeach()

# zymro_project_targets(VAR TYPES TARGET...): in VAR, the targets named and
# the libraries of this project they link, in turn, whose type matches the
# regular expression TYPES (a library of another type, or one imported, is
# not looked into).
function(zymro_project_targets var types)
  set(pending ${ARGN})
  set(done "")
  set(found "")
  while(pending)
    list(POP_FRONT pending target)
    if(NOT TARGET ${target} OR target IN_LIST done)
      continue()
    endif()
    list(APPEND done ${target})
    get_target_property(imported ${target} IMPORTED)
    get_target_property(type ${target} TYPE)
    if(imported OR NOT type MATCHES "${types}")
      continue()
    endif()
    list(APPEND found ${target})
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(libraries)
      list(APPEND pending ${libraries})
    endif()
  endwhile()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# zymro_program_code(TARGET...): the targets and the libraries of this project
# they link, compiled without exceptions. Unwinding tables stay, so that a
# test may still throw through this code from the end-of-run hook.
function(zymro_program_code)
  zymro_project_targets(targets "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" ${ARGN})
  foreach(target IN LISTS targets)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>
                                             $<$<COMPILE_LANGUAGE:CXX>:-funwind-tables>)
  endforeach()
endfunction()

# zymro_link_time_optimised(PROGRAM...): the programs optimised across files
# at link time, in the build types that optimise. The layers are separate
# libraries, and the programs' line loops call across them (the file layer's
# reads and writes from the rewriting pass) for every line. The libraries'
# objects also keep their ordinary code (fat objects), which the tests link
# as it is: a test throws through the programs' code from the end-of-run
# hook, and code optimised with the programs' own would take it for code
# that cannot throw. GCC only; the sanitizer and fuzzing builds go without,
# as the instrumented code gains nothing from it.
function(zymro_link_time_optimised)
  if(NOT ZYMRO_LTO OR ZYMRO_SANITIZE OR ZYMRO_FUZZ OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  check_cxx_compiler_flag("-flto=auto -ffat-lto-objects" ZYMRO_COMPILER_HAS_FAT_LTO)
  if(NOT ZYMRO_COMPILER_HAS_FAT_LTO)
    return()
  endif()
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  zymro_project_targets(targets "^(EXECUTABLE|STATIC_LIBRARY)$" ${ARGN})
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_compile_options(${target} PRIVATE "$<${optimised}:-flto=auto>")
      # The debugging information is written at the link, with the build's
      # folders mapped as the compiles map them.
      get_directory_property(compile_options DIRECTORY ${CMAKE_SOURCE_DIR} COMPILE_OPTIONS)
      list(FILTER compile_options INCLUDE REGEX "^-ffile-prefix-map=")
      target_link_options(${target} PRIVATE "$<${optimised}:-flto=auto;${compile_options}>")
    else()
      target_compile_options(${target} PRIVATE "$<${optimised}:-flto=auto;-ffat-lto-objects>")
    endif()
  endforeach()
endfunction()
