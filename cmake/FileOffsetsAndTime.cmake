# 64-bit file offsets and time on every target, 32-bit ones included: there off_t and
# time_t are 32 bits unless the C library is asked for 64. A BRIND.CFG of 2 GiB or more
# must still be opened and its real size reported, and a clock reading beyond 2^31
# seconds (a monotonic clock may start anywhere; the real one passes it in 2038) must not
# wrap. Every compile of the project gets the same definitions, so that no two objects
# disagree on the size of a struct stat or a timespec.
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)

# Whether `type` is 64 bits wide with `definitions`, in `result`.
function(brind_check_64_bits type result definitions)
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_DEFINITIONS ${definitions})
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("
#include <sys/types.h>
#include <time.h>
static_assert(sizeof(${type}) == 8, \"${type}\");
int main() { return 0; }
" ${result})
  cmake_pop_check_state()
endfunction()

set(brind_wide_definitions)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  list(APPEND brind_wide_definitions _FILE_OFFSET_BITS=64)
  # _TIME_BITS=64 needs _FILE_OFFSET_BITS=64; a C library without it (glibc before 2.34)
  # ignores it, and time_t stays as it is there.
  brind_check_64_bits(time_t BRIND_TIME_BITS_64 "-D_FILE_OFFSET_BITS=64;-D_TIME_BITS=64")
  if(BRIND_TIME_BITS_64)
    list(APPEND brind_wide_definitions _TIME_BITS=64)
  else()
    message(WARNING "time_t stays 32 bits on this target: its C library has no _TIME_BITS=64")
  endif()
endif()
list(TRANSFORM brind_wide_definitions PREPEND -D OUTPUT_VARIABLE brind_wide_flags)
brind_check_64_bits(off_t BRIND_OFF_T_64 "${brind_wide_flags}")
if(NOT BRIND_OFF_T_64)
  message(FATAL_ERROR "off_t is not 64 bits on this target, even with '${brind_wide_flags}'")
endif()
add_compile_definitions(${brind_wide_definitions})
