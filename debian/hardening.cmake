# Debian's hardening flags (fortify, stack protector, format checks, relro and
# bindnow), taken from dpkg-buildflags as a Debian package build takes them, for
# every optimised build but the sanitizer builds. The optimisation and debug flags
# stay those of the build type.
option(IMU_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)
find_program(IMU_DPKG_BUILDFLAGS dpkg-buildflags)
set(IMU_HARDENED OFF)
if(IMU_HARDENING AND IMU_DPKG_BUILDFLAGS AND NOT IMU_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
      ${IMU_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-g$|^-O[0-9s]?$|^-ffile-prefix-map=")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
  set(IMU_HARDENED ON)
endif()
