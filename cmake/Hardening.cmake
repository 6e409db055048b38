# The hardening that Debian's dpkg-buildflags gives a package with hardening=+all: stack
# protector, format checks, fortified libc calls (they need an optimised build), a read-only
# relocation table resolved at start (relro and bind-now), and a position-independent program.
# The builder's source and build folders are mapped to "." so that no path of this machine
# ends up inside the program.
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
  "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT QUILLMAR_SANITIZE)
  add_compile_definitions(_FORTIFY_SOURCE=2)
endif()
add_link_options(-Wl,-z,relro -Wl,-z,now)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
