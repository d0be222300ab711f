# Fails the build when a core source includes a Qt or curl header: the core stays plain C++.
string(REPLACE "|" ";" files "${SOURCES}")
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|Qt[A-Za-z]*/|qt6/|curl/)")
  if(lines)
    message(FATAL_ERROR "core source ${file} includes a Qt or curl header: ${lines}")
  endif()
endforeach()
file(TOUCH "${STAMP}")
