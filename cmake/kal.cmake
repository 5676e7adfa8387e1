# Helpers shared by every folder of the engine.

# Third-party libraries: MUMPS sequential (with its own MPI stubs), static SPOOLES, BLAS/LAPACK.
find_package(Threads REQUIRED)
set(KAL_MUMPS_INCLUDE /usr/include/mumps_seq)
set(KAL_SPOOLES_INCLUDE /usr/include/spooles)
if(KAL_M32)
  kal_m32_libraries()  # cmake/m32.cmake
else()
  find_library(KAL_SPOOLES_LIB NAMES libspooles.a spooles REQUIRED)
  find_library(KAL_DMUMPS_LIB NAMES dmumps_seq REQUIRED)
  find_library(KAL_MUMPS_COMMON_LIB NAMES mumps_common_seq REQUIRED)
  find_library(KAL_PORD_LIB NAMES pord_seq REQUIRED)
  find_library(KAL_MPISEQ_LIB NAMES mpiseq_seq REQUIRED)
  find_library(KAL_LAPACK_LIB NAMES lapack REQUIRED)
  find_library(KAL_BLAS_LIB NAMES openblas blas REQUIRED)
  set(KAL_FORTRAN_LIB gfortran)
endif()

set_property(GLOBAL PROPERTY KAL_LIBRARIES "")

# kal_add_library(<name>): one static library from every .cpp of the calling folder.
function(kal_add_library name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT _src)
    set(_src ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_include_directories(${name} SYSTEM PRIVATE ${KAL_MUMPS_INCLUDE} ${KAL_SPOOLES_INCLUDE})
  set_property(GLOBAL APPEND PROPERTY KAL_LIBRARIES ${name})
endfunction()

# kal_engine: every engine library, linked as one group (the subsystems call each other),
# plus the solver libraries.
function(kal_engine_target)
  get_property(_libs GLOBAL PROPERTY KAL_LIBRARIES)
  string(JOIN "," _group ${_libs})
  add_library(kal_engine INTERFACE)
  target_link_libraries(kal_engine INTERFACE
    "$<LINK_GROUP:RESCAN,${_group}>"
    ${KAL_SPOOLES_LIB}
    ${KAL_DMUMPS_LIB} ${KAL_MUMPS_COMMON_LIB} ${KAL_PORD_LIB} ${KAL_MPISEQ_LIB}
    ${KAL_LAPACK_LIB} ${KAL_BLAS_LIB}
    ${KAL_FORTRAN_LIB} Threads::Threads m)
  target_include_directories(kal_engine SYSTEM INTERFACE ${KAL_MUMPS_INCLUDE} ${KAL_SPOOLES_INCLUDE})
endfunction()
