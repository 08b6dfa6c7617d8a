# -DVELTRA_SANITIZE=ON builds everything with AddressSanitizer (leak checking
# included) and UndefinedBehaviorSanitizer; any report ends the program with a
# non-zero code, so a finding fails its test. Use a build folder of its own:
#   cmake -S . -B build-asan -G Ninja -DVELTRA_SANITIZE=ON
#   cmake --build build-asan -j2 && (cd build-asan && ctest)   # inside a namespace, as test.sh does
option(VELTRA_SANITIZE "Build with ASan+UBSan and leak checking" OFF)
if(VELTRA_SANITIZE)
  set(_veltra_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_veltra_san})
  add_link_options(${_veltra_san})
  # Only leaks inside the system's libraries are suppressed (see the file).
  set(VELTRA_SANITIZE_ENV
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
else()
  set(VELTRA_SANITIZE_ENV)
endif()
