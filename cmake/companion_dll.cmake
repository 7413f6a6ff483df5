# What morvane-nls.dll and morvane-ui.dll are built with besides their
# sources: morvane.dll's functions under renamed symbols, and the import
# libraries hosts link. Included by the Windows tree.

# libmorvane-import.a in the calling folder's build folder, from its
# morvane-import.def (morvane.dll's exports as mvimp_* symbols, so that none
# can resolve to a system function of the same name); target <dll>_import.
# Sets <out_var> to the library's path.
function(morvane_renamed_import dll out_var)
    set(lib ${CMAKE_CURRENT_BINARY_DIR}/libmorvane-import.a)
    add_custom_command(OUTPUT ${lib}
        # A relative output name: dlltool names the library's symbols after
        # it, and they reach the DLL's symbol table, so a path would make
        # builds in different folders differ.
        COMMAND ${CMAKE_DLLTOOL} -d ${CMAKE_CURRENT_SOURCE_DIR}/morvane-import.def -l libmorvane-import.a
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/morvane-import.def
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        COMMENT "Import library of morvane.dll for ${dll} (dlltool, renamed symbols)"
        VERBATIM)
    string(REPLACE "-" "_" target ${dll})
    string(REPLACE ".dll" "" target ${target})
    add_custom_target(${target}_import DEPENDS ${lib})
    set(${out_var} ${lib} PARENT_SCOPE)
endfunction()

# lib/lib<name>.dll.a for hosts, from the decorated names of <def> (-k binds
# __imp__GetACP@0 to the export GetACP); target <target>. Sets <out_var>
# to the library's path.
function(morvane_host_implib name def target out_var)
    set(lib ${CMAKE_BINARY_DIR}/lib/lib${name}.dll.a)
    add_custom_command(OUTPUT ${lib}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
        COMMAND ${CMAKE_DLLTOOL} -k -d ${def} -l ${lib}
        DEPENDS ${def}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        COMMENT "Import library lib${name}.dll.a (dlltool)"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${lib})
    set(${out_var} ${lib} PARENT_SCOPE)
endfunction()
