# SOURCE_DATE_EPOCH, when set and not empty, must be what `date +%s` prints:
# a whole number of seconds, from 0 to the largest a tar header's time field
# holds (8589934591, in 2242). Any other value stops the configure or the
# packaging with a message, as the reproducible-builds tools do, rather than
# letting the packages take the current time or fail deep in the archiver.
# Included by CMakeLists.txt and by the packaging options cpack reads.
set(zymro_epoch_value "$ENV{SOURCE_DATE_EPOCH}")
if(NOT zymro_epoch_value STREQUAL "")
  if(NOT zymro_epoch_value MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${zymro_epoch_value}', not a whole number of seconds "
                        "since 1970 (as date +%s prints); set it to one, or unset it")
  endif()
  string(REGEX REPLACE "^0+([0-9])" "\\1" zymro_epoch_value "${zymro_epoch_value}")
  string(LENGTH "${zymro_epoch_value}" zymro_epoch_digits)
  if(zymro_epoch_digits GREATER 10 OR zymro_epoch_value GREATER 8589934591)
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is ${zymro_epoch_value}, later than the packages can record "
                        "(at most 8589934591)")
  endif()
endif()
