# The simulation's fixed-point maths rounds its products through 128-bit integers, which only
# 64-bit targets have: stop at configure time with the reason instead of failing in every
# file that includes the kit. Also runs in script mode (cmake -DCMAKE_SIZEOF_VOID_P=4 -P ...).
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  message(FATAL_ERROR
    "ZibbleRaiders needs a 64-bit target (arm64 or x86-64): the simulation's fixed-point maths "
    "uses 128-bit integers, which ${CMAKE_SIZEOF_VOID_P}-byte-pointer targets do not have.")
endif()
