# halvex_add_test(<name> SOURCES <files...> LIBS <targets...> [WRAPPER <command...>])
# Declares a Qt Test program as a CTest test. Each run gets a fresh private HOME and XDG folders
# (tests/support/isolated_run.sh), the offscreen platform and a UTF-8 locale, so no test reads or
# writes the user's own files. The portal and the sibling product point at a closed loopback port, so
# a test that builds the main window never reaches out to the built-in addresses.
set(HALVEX_TEST_ADDRESSES "HALVEX_PORTAL_URL=http://127.0.0.1:9;HALVEX_SIBLING_URL=http://127.0.0.1:9/vorsa")

function(halvex_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;WRAPPER" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test halvex_test_support ${ARG_LIBS} halvex_warnings)
    add_test(NAME ${name}
        COMMAND ${ARG_WRAPPER} sh ${PROJECT_SOURCE_DIR}/tests/support/isolated_run.sh $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;QT_FORCE_STDERR_LOGGING=1;${HALVEX_TEST_ADDRESSES}"
        TIMEOUT 300)
endfunction()
