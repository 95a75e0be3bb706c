# Cross builds with Debian's cross toolchains (g++-<triplet>), run under qemu-user.
# Include this from a file that sets BRIND_CROSS_PROCESSOR and BRIND_CROSS_TRIPLET, and
# BRIND_CROSS_MULTIARCH (the libraries' directory) and BRIND_CROSS_QEMU (the emulator's
# name) where they differ from those.
if(NOT DEFINED BRIND_CROSS_MULTIARCH)
  set(BRIND_CROSS_MULTIARCH ${BRIND_CROSS_TRIPLET})
endif()
if(NOT DEFINED BRIND_CROSS_QEMU)
  set(BRIND_CROSS_QEMU ${BRIND_CROSS_PROCESSOR})
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${BRIND_CROSS_PROCESSOR})
set(CMAKE_CXX_COMPILER ${BRIND_CROSS_TRIPLET}-g++)
set(CMAKE_C_COMPILER ${BRIND_CROSS_TRIPLET}-gcc)
# Libraries of the target (GoogleTest from Debian's multiarch packages) are below
# /usr/lib/<multiarch>; the C library and the compiler's own below /usr/<triplet>.
set(CMAKE_LIBRARY_ARCHITECTURE ${BRIND_CROSS_MULTIARCH})
set(CMAKE_FIND_ROOT_PATH /usr/${BRIND_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# The target's programs run under qemu-user, whose -L prefix holds the target's loader.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${BRIND_CROSS_QEMU};-L;/usr/${BRIND_CROSS_TRIPLET})
