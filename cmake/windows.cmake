# Windows builds (mingw-w64, cmake/toolchain-mingw-*.cmake). Programs and the DLL link the
# compiler's runtime statically (libgcc, libstdc++, winpthreads), so they import system DLLs
# only. Cross-built programs run under Wine with a prefix of their own in the build tree.
add_link_options(-static)
# GCC for Windows does not align the stack beyond 16 bytes, so AVX spills at 32-byte offsets
# would fault with aligned moves: the assembler writes unaligned ones instead (same speed on
# processors with AVX).
add_compile_options(-Wa,-muse-unaligned-vector-move)
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    bash ${PROJECT_SOURCE_DIR}/tests/windows/wine_run.sh ${CMAKE_BINARY_DIR}/wineprefix)
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(TAVDV_WINDOWS_MACHINE x86)
  # 32-bit Windows keeps the stack aligned to 4 bytes only (MSVC's programs call in so): code
  # that holds 16-byte SSE values on the stack realigns it in its own prologue, instead of
  # faulting on an operand GCC took for aligned.
  add_compile_options(-mincoming-stack-boundary=2)
else()
  set(TAVDV_WINDOWS_MACHINE x64)
endif()
# The tool links zlib (Debian's libz-mingw-w64-dev) statically too.
set(ZLIB_USE_STATIC_LIBS ON)
find_program(TAVDV_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)

# tavrawdv.dll with libtavrawdv.dll.a for mingw hosts and, where llvm-dlltool is at hand,
# tavrawdv.lib for MSVC hosts. Exports: what the headers mark for export, and the factories'
# MSVC names from the .def.
function(tavdv_windows_dll target)
  set(def ${PROJECT_SOURCE_DIR}/cmake/tavrawdv-${TAVDV_WINDOWS_MACHINE}.def)
  set_target_properties(${target} PROPERTIES PREFIX "" LINK_DEPENDS ${def})
  target_link_options(${target} PRIVATE -Wl,--no-undefined ${def})
  if(TAVDV_LLVM_DLLTOOL)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/msvc_import_library.sh $<TARGET_FILE:${target}>
        ${CMAKE_OBJDUMP} ${TAVDV_LLVM_DLLTOOL} ${TAVDV_WINDOWS_MACHINE}
        ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/tavrawdv.lib
      VERBATIM)
  endif()
endfunction()

# tavdv-VERSION-win32.zip (or -win64): the DLL, tavdv.exe, tavrawdv.lib and its .def,
# libtavrawdv.dll.a, the public headers and docs/windows_package.txt as README.txt. Needs
# llvm-dlltool (the MSVC import library) and zip.
function(tavdv_windows_package target tool)
  find_program(TAVDV_ZIP zip)
  if(NOT TAVDV_LLVM_DLLTOOL OR NOT TAVDV_ZIP)
    message(WARNING "llvm-dlltool or zip missing: no Windows package")
    return()
  endif()
  if(TAVDV_WINDOWS_MACHINE STREQUAL x86)
    set(bits 32)
  else()
    set(bits 64)
  endif()
  set(zip ${PROJECT_BINARY_DIR}/tavdv-${PROJECT_VERSION}-win${bits}.zip)
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/interface/*.h)
  set(readme ${PROJECT_SOURCE_DIR}/docs/windows_package.txt)
  add_custom_command(OUTPUT ${zip}
    COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/windows_package.sh ${zip} $<TARGET_FILE:${target}>
      $<TARGET_FILE:${tool}> ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY} ${readme} ${headers}
    DEPENDS ${target} ${tool} ${readme} ${headers} ${PROJECT_SOURCE_DIR}/cmake/windows_package.sh
    VERBATIM)
  add_custom_target(tavdv_windows_package ALL DEPENDS ${zip})
  set(TAVDV_WINDOWS_PACKAGE ${zip} PARENT_SCOPE)
endfunction()
