# The 32-bit program KAL_SIM: everything about the -m32 build lives in this file.
#
# KAL_M32=ON (in a build folder of its own) compiles every engine library with -m32 and SSE2
# arithmetic and links the program KAL_SIM against the i386 runtime libraries of Debian
# (MUMPS sequential, OpenBLAS/LAPACK), which scripts/install-deps.sh installs beside the
# amd64 ones. The i386 -dev packages cannot be installed beside the amd64 ones, so the
# versioned shared objects are linked by path with the amd64 headers (the same for both).
# SPOOLES has no usable i386 library here: its i386 runtime package needs OpenMPI's i386
# runtime, which cannot be installed beside the amd64 one that the 64-bit build needs; the
# 32-bit engine is built without the in-process sparse solver (KAL_WITHOUT_SPOOLES), which
# then stops in order when a model asks for it.
#
# KAL_M32_ENGINE names the KAL_SIM of such a folder in a 64-bit build: the end-to-end tests
# then also run it (test names "m32.*"), and the two builds' databases are compared.
#
# Include before project(): the flags must be there when the compilers are checked.

option(KAL_M32 "Build the 32-bit program KAL_SIM (-m32, i386 runtime libraries) in place of KAL_SIM_64" OFF)
set(KAL_M32_ENGINE "" CACHE FILEPATH
    "A 32-bit KAL_SIM (from a KAL_M32 build folder) that the end-to-end tests also run")

if(KAL_M32)
  # SSE2 arithmetic without x87 excess precision, so that both builds compute the same numbers.
  set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
  set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
endif()

# The i386 solver libraries, in place of the amd64 ones that cmake/kal.cmake finds.
function(kal_m32_libraries)
  if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    message(FATAL_ERROR "KAL_M32 needs a build folder of its own, configured with -DKAL_M32=ON "
                        "from the start (this one compiles for ${CMAKE_SIZEOF_VOID_P}-byte pointers)")
  endif()
  set(dir /usr/lib/i386-linux-gnu)
  set(libs
      KAL_DMUMPS_LIB libdmumps_seq-5.5.so
      KAL_MUMPS_COMMON_LIB libmumps_common_seq-5.5.so
      KAL_PORD_LIB libpord_seq-5.5.so
      KAL_MPISEQ_LIB libmpiseq_seq-5.5.so
      KAL_LAPACK_LIB liblapack.so.3
      KAL_BLAS_LIB libopenblas.so.0
      KAL_FORTRAN_LIB libgfortran.so.5)
  while(libs)
    list(POP_FRONT libs var file)
    if(NOT EXISTS ${dir}/${file})
      message(FATAL_ERROR "${dir}/${file} is missing: run scripts/install-deps.sh")
    endif()
    set(${var} ${dir}/${file} PARENT_SCOPE)
  endwhile()
  set(KAL_SPOOLES_LIB "" PARENT_SCOPE)
  # The shared objects' own dependencies (libgfortran, scotch, ...) are found at link time here.
  add_link_options(-Wl,-rpath-link,${dir})
  # 64-bit file offsets and times: databases above 2 GB, dates after 2038.
  add_compile_definitions(KAL_WITHOUT_SPOOLES=1 _FILE_OFFSET_BITS=64 _TIME_BITS=64)
endfunction()

# KAL_SIM: the 32-bit program target. The program entry lives in the user-routine kit.
# Beside it the probe kal_m32_probe, by which scripts/run-m32.sh finds out how this machine
# starts 32-bit programs.
function(kal_m32_program_target)
  add_executable(KAL_SIM ${PROJECT_SOURCE_DIR}/app/main.cpp)
  target_link_libraries(KAL_SIM PRIVATE kal_engine)
  add_executable(kal_m32_probe ${PROJECT_SOURCE_DIR}/cmake/m32_probe.cpp)
  add_dependencies(KAL_SIM kal_m32_probe)
endfunction()
