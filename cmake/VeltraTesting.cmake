# veltra_add_test(<name> SOURCES <files...> LIBS <libs...> [TIMEOUT <s>] [LABELS <labels...>])
# Builds a Qt Test executable and registers it with CTest, offscreen.
# A test of the core or the command line (it links nothing of the window's
# and isn't labelled "window") is also labelled "core" and built by the
# target core_tests: the sanitized build of CI runs those.
function(veltra_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # No test reaches the desktop keyring of the one who runs it: without a
  # session bus the secrets rest in the settings file; the keyring test
  # starts a private bus and keyring of its own.
  set(_env QT_QPA_PLATFORM=offscreen VELTRA_BUILD_DIR=${CMAKE_BINARY_DIR} VELTRA_SOURCE_DIR=${CMAKE_SOURCE_DIR}
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/veltra-tests-have-no-session-bus
    ${VELTRA_SANITIZE_ENV})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${_env}")
  if(NOT "veltra_app" IN_LIST T_LIBS AND NOT "veltra_controls" IN_LIST T_LIBS AND NOT "window" IN_LIST T_LABELS)
    list(APPEND T_LABELS core)
    set_property(GLOBAL APPEND PROPERTY VELTRA_CORE_TESTS ${name})
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
