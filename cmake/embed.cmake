# Turns text files into a C++ source that maps each asset name (file stem) to its content, so every build
# (native and web) carries the shipped tables without a file system.
# Usage: cmake -DOUT=file.cpp -DFUNC=name -DFILES="a;b" -P embed.cmake
string(REPLACE "," ";" FILES "${FILES}")
set(arrays "")
set(entries "")
set(i 0)
foreach(f ${FILES})
  get_filename_component(stem "${f}" NAME_WE)
  file(READ "${f}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," hex "${hex}")
  string(APPEND arrays "const char k${i}[] = {${hex} 0};\n")
  string(APPEND entries "      {\"${stem}\", std::string(k${i}, sizeof(k${i}) - 1)},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE "${OUT}.new" "// Generated from the shipped text assets; do not edit.\n#include <map>\n#include <string>\n\nnamespace {\n${arrays}}  // namespace\n\nconst std::map<std::string, std::string>& ${FUNC}() {\n  static const std::map<std::string, std::string> m = {\n${entries}  };\n  return m;\n}\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
