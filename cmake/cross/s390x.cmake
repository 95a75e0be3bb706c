# s390x: big-endian, plain char unsigned.
set(BRIND_CROSS_PROCESSOR s390x)
set(BRIND_CROSS_TRIPLET s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
