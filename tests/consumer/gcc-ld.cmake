# Toolchain for the consumer built as a mingw-w64 host: the project's
# cross toolchain (i686-w64-mingw32-gcc, GNU ld, Wine), except that
# packages are looked for in CMAKE_PREFIX_PATH as given, where the kit was
# installed, and not only under the mingw-w64 root.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/mingw-i686.cmake)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
