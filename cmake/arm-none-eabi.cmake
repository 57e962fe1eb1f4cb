# Toolchain for the Cortex-M33 build (Debian's gcc-arm-none-eabi with newlib): the board's processor, Thumb-2
# with the single-precision FPU. Use: cmake -S . -B build-m33 -DCMAKE_TOOLCHAIN_FILE=cmake/arm-none-eabi.cmake
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
# Bare metal: the compiler checks build a library, since nothing links without the port's start-up code.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(ONDREL_M33_CPU_FLAGS "-mcpu=cortex-m33 -mthumb -mfloat-abi=hard -mfpu=fpv5-sp-d16")
set(CMAKE_C_FLAGS_INIT "${ONDREL_M33_CPU_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${ONDREL_M33_CPU_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "${ONDREL_M33_CPU_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${ONDREL_M33_CPU_FLAGS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
