# The kit a host author installs with `cmake --install`:
#
#   bin/morvane.dll            the library
#   bin/morvane-selftest.exe   the Windows-side test suite (with the tests)
#   lib/libmorvane.dll.a       import library for GNU-style linkers (mingw ld)
#   lib/morvane.lib            COFF import library for MSVC-style linkers
#   lib/morvane.def            the import definition both were made from
#   include/morvane.h          declares GetANSICharset
#   lib/cmake/morvane/         package: find_package(morvane CONFIG)
#   bin/morvane-nls.dll        the companion (kernel32's other national-
#                              language functions through the profile),
#   lib/libmorvane-nls.dll.a, lib/morvane-nls.lib, lib/morvane-nls.def
#                              its import libraries and definition
#   bin/morvane-ui.dll         the layer for user32's and gdi32's ANSI text,
#   lib/libmorvane-ui.dll.a, lib/morvane-ui.lib, lib/morvane-ui.def
#                              its import libraries and definition
#
# The import libraries come from src/morvane-implib.def, whose names carry
# the stdcall decoration a host's compiler references (CharUpperA@4); -k
# binds those references to the undecorated exports. The import library
# that GNU ld writes while linking the DLL is not used: for exports renamed
# in the .def it names the symbols without their decoration, so a host's
# __imp__CharUpperA@4 would not resolve against it.
include(CMakePackageConfigHelpers)

find_program(MORVANE_LLVM_DLLTOOL
    NAMES llvm-dlltool llvm-dlltool-19 llvm-dlltool-18 llvm-dlltool-17
          llvm-dlltool-16 llvm-dlltool-15 llvm-dlltool-14
    REQUIRED)

set(MORVANE_IMPLIB_DEF ${PROJECT_SOURCE_DIR}/src/morvane-implib.def)
set(MORVANE_MINGW_IMPLIB ${CMAKE_BINARY_DIR}/lib/libmorvane.dll.a)
set(MORVANE_COFF_IMPLIB ${CMAKE_BINARY_DIR}/lib/morvane.lib)

add_custom_command(OUTPUT ${MORVANE_MINGW_IMPLIB}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
    COMMAND ${CMAKE_DLLTOOL} -k -d ${MORVANE_IMPLIB_DEF} -l ${MORVANE_MINGW_IMPLIB}
    DEPENDS ${MORVANE_IMPLIB_DEF}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Import library libmorvane.dll.a (dlltool)"
    VERBATIM)
add_custom_command(OUTPUT ${MORVANE_COFF_IMPLIB}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
    COMMAND ${MORVANE_LLVM_DLLTOOL} -m i386 -k -d ${MORVANE_IMPLIB_DEF} -l ${MORVANE_COFF_IMPLIB}
    DEPENDS ${MORVANE_IMPLIB_DEF}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Import library morvane.lib (llvm-dlltool)"
    VERBATIM)
# morvane-nls.dll's COFF import library (its GNU one is built in nls/).
set(MORVANE_NLS_COFF_IMPLIB ${CMAKE_BINARY_DIR}/lib/morvane-nls.lib)
add_custom_command(OUTPUT ${MORVANE_NLS_COFF_IMPLIB}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
    COMMAND ${MORVANE_LLVM_DLLTOOL} -m i386 -k -d ${MORVANE_NLS_IMPLIB_DEF} -l ${MORVANE_NLS_COFF_IMPLIB}
    DEPENDS ${MORVANE_NLS_IMPLIB_DEF}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Import library morvane-nls.lib (llvm-dlltool)"
    VERBATIM)
# morvane-ui.dll's COFF import library (its GNU one is built in ui/).
set(MORVANE_UI_COFF_IMPLIB ${CMAKE_BINARY_DIR}/lib/morvane-ui.lib)
add_custom_command(OUTPUT ${MORVANE_UI_COFF_IMPLIB}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
    COMMAND ${MORVANE_LLVM_DLLTOOL} -m i386 -k -d ${MORVANE_UI_IMPLIB_DEF} -l ${MORVANE_UI_COFF_IMPLIB}
    DEPENDS ${MORVANE_UI_IMPLIB_DEF}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Import library morvane-ui.lib (llvm-dlltool)"
    VERBATIM)
add_custom_target(morvane_implibs ALL DEPENDS ${MORVANE_MINGW_IMPLIB} ${MORVANE_COFF_IMPLIB}
    ${MORVANE_NLS_COFF_IMPLIB} ${MORVANE_UI_COFF_IMPLIB})

# The package: a version file (same major version, 32-bit consumers only)
# and a config that defines the imported target morvane::morvane.
set(MORVANE_CMAKE_DIR lib/cmake/morvane)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/morvaneConfig.cmake.in
    ${CMAKE_BINARY_DIR}/package/morvaneConfig.cmake
    INSTALL_DESTINATION ${MORVANE_CMAKE_DIR}
    NO_SET_AND_CHECK_MACRO NO_CHECK_REQUIRED_COMPONENTS_MACRO)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/morvaneConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)

# The kit's guide lists the self-test: a tree configured without it refuses
# to install (first of all the rules), rather than make a kit or a ZIP the
# guide does not describe.
if(NOT TARGET dll_tests)
    install(CODE "message(FATAL_ERROR \"this tree was configured without MORVANE_BUILD_TESTS, so it has no \"
                 \"morvane-selftest.exe, which the kit's BINDING.txt lists: make the kit with scripts/kit.sh\")")
endif()

# The DLL is installed as a file: install(TARGETS) would also install the
# linker's import library.
install(FILES $<TARGET_FILE:morvane> DESTINATION bin)
install(FILES ${MORVANE_MINGW_IMPLIB} ${MORVANE_COFF_IMPLIB} DESTINATION lib)
install(FILES ${MORVANE_IMPLIB_DEF} DESTINATION lib RENAME morvane.def)
install(FILES ${PROJECT_SOURCE_DIR}/include/morvane.h DESTINATION include)
install(FILES $<TARGET_FILE:morvane_nls> DESTINATION bin)
install(FILES ${MORVANE_NLS_MINGW_IMPLIB} ${MORVANE_NLS_COFF_IMPLIB} DESTINATION lib)
install(FILES ${MORVANE_NLS_IMPLIB_DEF} DESTINATION lib RENAME morvane-nls.def)
install(FILES $<TARGET_FILE:morvane_ui> DESTINATION bin)
install(FILES ${MORVANE_UI_MINGW_IMPLIB} ${MORVANE_UI_COFF_IMPLIB} DESTINATION lib)
install(FILES ${MORVANE_UI_IMPLIB_DEF} DESTINATION lib RENAME morvane-ui.def)
install(FILES ${CMAKE_BINARY_DIR}/package/morvaneConfig.cmake
              ${CMAKE_BINARY_DIR}/package/morvaneConfigVersion.cmake
        DESTINATION ${MORVANE_CMAKE_DIR})
# The Windows-side test suite, which loads the morvane.dll beside it.
if(TARGET dll_tests)
    install(PROGRAMS $<TARGET_FILE:dll_tests> DESTINATION bin RENAME morvane-selftest.exe)
endif()

# One archive for a person who has only Windows: the kit above as a ZIP
# (scripts/kit.sh, or cpack -G ZIP in a tree configured with the tests),
# with the binding guide at its top.
# The guide with Windows line ends (CRLF), whatever the checkout has: the
# kit's users open it in Notepad.
file(READ ${PROJECT_SOURCE_DIR}/packaging/BINDING.txt morvane_binding_text)
string(REPLACE "\r\n" "\n" morvane_binding_text "${morvane_binding_text}")
string(REPLACE "\n" "\r\n" morvane_binding_text "${morvane_binding_text}")
file(WRITE ${CMAKE_BINARY_DIR}/package/BINDING.txt "${morvane_binding_text}")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/packaging/BINDING.txt)
install(FILES ${CMAKE_BINARY_DIR}/package/BINDING.txt DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VENDOR morvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME morvane-${PROJECT_VERSION}-win32)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Belarusian profile DLLs for 32-bit Windows programs, and their binder")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/dist)
include(CPack)
