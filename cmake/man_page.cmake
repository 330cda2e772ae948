# Writes a manual page with the package's name and version in its header,
# which the page's source gives without the version (".TH MACFIX 1 DATE
# "zymrofix" ...), so that the version is the project's alone:
#   cmake -DSOURCE=PAGE -DOUTPUT=FILE -DPACKAGE=NAME -DVERSION=X.Y.Z -P man_page.cmake
file(READ "${SOURCE}" page)
string(REGEX MATCH "^\\.TH [^\n]* \"${PACKAGE}\" " header "${page}")
if(NOT header)
  message(FATAL_ERROR "${SOURCE}: the first line is not .TH NAME SECTION DATE \"${PACKAGE}\" ...")
endif()
string(LENGTH "${header}" length)
string(SUBSTRING "${page}" ${length} -1 rest)
string(REGEX REPLACE "\"${PACKAGE}\" $" "\"${PACKAGE} ${VERSION}\" " header "${header}")
file(WRITE "${OUTPUT}" "${header}${rest}")
