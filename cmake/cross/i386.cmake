# i386: 32-bit x86, little-endian, plain char signed; the compiler is named for the i686,
# the libraries' directory for the i386.
set(BRIND_CROSS_PROCESSOR i686)
set(BRIND_CROSS_TRIPLET i686-linux-gnu)
set(BRIND_CROSS_MULTIARCH i386-linux-gnu)
set(BRIND_CROSS_QEMU i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
