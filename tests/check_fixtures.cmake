# Regenerates each fixture and compares it with the committed file.
# The list holds pairs: generator script, then fixture (both relative to ROOT).
set(fixtures
    tools/gen_case_fixture.py tests/fixtures/case_fixture.h
    tools/gen_sort_fixture.py tests/fixtures/sort_order_fixture.h
    tools/gen_oem_fixture.py tests/fixtures/oem_expected.h
    tools/gen_unicode_fixture.py tests/fixtures/cp1251_unicode.h
    tools/gen_locale_fixture.py tests/fixtures/locale_values.h
    tools/gen_nls_sbcs_tables.py nls/sbcs_tables.h
)
list(LENGTH fixtures n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET fixtures ${i} script)
    list(GET fixtures ${j} fixture)
    execute_process(COMMAND ${PYTHON} ${ROOT}/${script}
        OUTPUT_VARIABLE generated RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${script} failed (${rc})")
    endif()
    file(READ ${ROOT}/${fixture} committed)
    if(NOT generated STREQUAL committed)
        message(FATAL_ERROR "${fixture} differs from what ${script} generates")
    endif()
    message(STATUS "${fixture}: up to date")
endforeach()
