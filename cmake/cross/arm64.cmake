# arm64: little-endian, plain char unsigned.
set(BRIND_CROSS_PROCESSOR aarch64)
set(BRIND_CROSS_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
