# The window and veltra are given cap_net_raw by the package: every program
# is built hardened, as Debian builds its packages: position-independent,
# fortified string and memory functions, a stack protector, and full RELRO
# with immediate binding. The sanitizer build checks all of that itself.
if(NOT VELTRA_SANITIZE)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro,-z,now)
endif()
