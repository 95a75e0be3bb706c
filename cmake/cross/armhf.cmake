# armhf: 32-bit ARM with hardware floating point, little-endian, plain char unsigned.
set(BRIND_CROSS_PROCESSOR arm)
set(BRIND_CROSS_TRIPLET arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
