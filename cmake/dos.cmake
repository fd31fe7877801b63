# KOBAL.COM and the test-only DOS programs: 16-bit real-mode code from the
# system g++ (-m16), linked at offset 100h into an ELF file and cut into a
# flat .COM image. There is no C or C++ runtime for this target: the start-up
# code and the few library functions the compiler calls come from
# src/platform/dos.
#
# Run as a script (cmake -DELF=... -DCOM=... -DNM=... -P dos.cmake) it is
# the check that no symbol of a linked program stayed undefined: a weak
# reference would otherwise link silently to address 0 (--emit-relocs keeps
# such a symbol in the ELF file's symbol table, where nm finds it). A program
# that fails it is removed, so the next build tries again.
if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND ${NM} -u ${ELF} OUTPUT_VARIABLE undefined RESULT_VARIABLE failed)
  if(failed OR NOT undefined STREQUAL "")
    file(REMOVE ${ELF} ${COM})
    message(FATAL_ERROR "${ELF}: symbols left undefined (the DOS runtime lacks them):\n${undefined}")
  endif()
  return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "KOBAL.COM is built with g++ -m16; configure with -DKOBAL_DOS=OFF to leave it out")
endif()
enable_language(ASM)

get_filename_component(KOBAL_DOS_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(KOBAL_DOS_DIR ${CMAKE_BINARY_DIR}/dos)
set(KOBAL_DOS_PLATFORM_DIR ${KOBAL_DOS_SOURCE_DIR}/src/platform/dos)
set(KOBAL_DOS_LINKER_SCRIPT ${KOBAL_DOS_PLATFORM_DIR}/com.ld)

# The libstdc++ headers include <gnu/stubs-32.h> from the 32-bit C library,
# which is not installed and not needed: an empty one stands in.
set(KOBAL_DOS_INCLUDE_DIR ${KOBAL_DOS_DIR}/include)
if(NOT EXISTS ${KOBAL_DOS_INCLUDE_DIR}/gnu/stubs-32.h)
  file(WRITE ${KOBAL_DOS_INCLUDE_DIR}/gnu/stubs-32.h "")
endif()

# -march=i386: later models bring cmov and fcomi, which DOSBox does not run.
# -mno-80387: no x87 instruction, so no coprocessor is needed; the program's
# floating point is integer code (src/float/ieee_float.h), and a float or
# double operation left anywhere would call a library helper that this
# target lacks, which the link then reports.
# The optimisation level is fixed whatever the build type: the inline
# assembly needs -O1 or more, and -Oz with link-time optimisation (-flto, the
# whole program inlined and pruned as one) keeps the image small, as do
# arguments in registers (-mregparm=3, which src/platform/dos/interrupt.S
# follows) with the called function removing stack arguments (-mrtd; no
# function of the assembly takes any), no frame pointer (this compiler keeps
# one for 32-bit code by default), no merging of identical functions
# (-fno-ipa-icf: the merged copies cost more than they save here) and data
# aligned only as the ABI asks.
set(KOBAL_DOS_CXX_OPTIONS
  -m16 -march=i386 -mno-80387 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics
  -fno-stack-protector -fno-math-errno -fno-use-cxa-atexit
  -ffunction-sections -fdata-sections -Oz -flto -fno-ipa-icf
  -mregparm=3 -mrtd -fomit-frame-pointer -malign-data=abi -mpreferred-stack-boundary=2
  ${KOBAL_WARNINGS})
set(KOBAL_DOS_LINK_OPTIONS
  -m16 -Oz -flto -nostdlib -static -no-pie
  -Wl,-T,${KOBAL_DOS_LINKER_SCRIPT} -Wl,--gc-sections -Wl,--build-id=none -Wl,--no-warn-rwx-segments
  -Wl,--emit-relocs)

# The compile options of a DOS target replace, not extend, those of the
# directory (such as the sanitizers), which have no meaning in real mode.
function(kobal_dos_compile_setup target)
  set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS
    "$<$<COMPILE_LANGUAGE:CXX>:${KOBAL_DOS_CXX_OPTIONS}>"
    "$<$<COMPILE_LANGUAGE:ASM>:-m16>")
  set_property(TARGET ${target} PROPERTY LINK_OPTIONS "")
  set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE OFF)
  target_include_directories(${target} PRIVATE ${KOBAL_DOS_SOURCE_DIR}/src)
  target_include_directories(${target} SYSTEM PRIVATE ${KOBAL_DOS_INCLUDE_DIR})
endfunction()

# The start-up code, the PC boundary and the library functions: object
# files, linked whole; --gc-sections drops what a program does not use.
add_library(kobal_dos_runtime OBJECT
  ${KOBAL_DOS_PLATFORM_DIR}/startup.S
  ${KOBAL_DOS_PLATFORM_DIR}/interrupt.S
  ${KOBAL_DOS_PLATFORM_DIR}/pc_dos.cpp
  ${KOBAL_DOS_PLATFORM_DIR}/runtime.cpp)
kobal_dos_compile_setup(kobal_dos_runtime)

# The program's parts as an archive: a program takes only the members it
# needs, so a test program may bring its own ProgramMain.
add_library(kobal_dos_parts STATIC ${KOBAL_PART_SOURCES})
kobal_dos_compile_setup(kobal_dos_parts)

# kobal_add_dos_program(NAME [WITH_PARTS] SOURCES...) builds build/dos/NAME.COM
# from the sources (one of which defines ProgramMain, unless the parts
# bring it), the DOS runtime and, with WITH_PARTS, the program's parts.
function(kobal_add_dos_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WITH_PARTS" "" "")
  set(target dos_${name})
  add_executable(${target} ${arg_UNPARSED_ARGUMENTS} $<TARGET_OBJECTS:kobal_dos_runtime>)
  kobal_dos_compile_setup(${target})
  if(arg_WITH_PARTS)
    target_link_libraries(${target} PRIVATE kobal_dos_parts)
  endif()
  set_property(TARGET ${target} PROPERTY LINK_OPTIONS ${KOBAL_DOS_LINK_OPTIONS})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name}.elf
    RUNTIME_OUTPUT_DIRECTORY ${KOBAL_DOS_DIR}
    LINKER_LANGUAGE CXX
    LINK_DEPENDS ${KOBAL_DOS_LINKER_SCRIPT})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DELF=$<TARGET_FILE:${target}> -DCOM=${KOBAL_DOS_DIR}/${name}.COM
            -DNM=${CMAKE_NM}
            -P ${KOBAL_DOS_SOURCE_DIR}/cmake/dos.cmake
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${KOBAL_DOS_DIR}/${name}.COM
    VERBATIM)
endfunction()

kobal_add_dos_program(KOBAL WITH_PARTS)

if(KOBAL_TESTS)
  add_subdirectory(${KOBAL_DOS_SOURCE_DIR}/tests/dos ${CMAKE_BINARY_DIR}/tests/dos)
endif()
