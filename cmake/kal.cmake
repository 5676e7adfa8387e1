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

# kal_add_library(<name> [DEPENDS <library>...] [SOURCES <file>...]): one static library of
# the engine from the sources of the calling folder (every .cpp/.c there unless SOURCES names
# them). DEPENDS names the folder libraries it uses; each must already be defined, that is
# belong to a lower layer (the top-level CMakeLists.txt adds the folders lowest first), so
# the libraries link in layer order and no cycle can form. The library compiles against an
# include root of its own (build/include-roots/<name>) that shows the headers of its folder
# and of the folders it depends on (directly or not), and nothing else: a header of a higher
# folder, or of a folder not declared, is not found.
function(kal_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS;SOURCES")
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(arg_SOURCES)
    list(TRANSFORM arg_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE _src)
  else()
    file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  if(NOT _src)
    set(_src ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${_src})
  set(_folders ${folder})
  foreach(dep ${arg_DEPENDS})
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "${name} (${folder}) depends on ${dep}, which is not a library of a lower "
                          "layer (see the layer list in CMakeLists.txt and docs/ARCHITECTURE.md)")
    endif()
    get_target_property(_dep_folders ${dep} KAL_FOLDERS)
    list(APPEND _folders ${_dep_folders})
  endforeach()
  list(REMOVE_DUPLICATES _folders)
  set_target_properties(${name} PROPERTIES KAL_FOLDERS "${_folders}")
  target_link_libraries(${name} PUBLIC ${arg_DEPENDS})
  # The include root: a link to every header of the visible folders (the headers only, so
  # that a subfolder stays a folder of its own).
  set(_root ${CMAKE_BINARY_DIR}/include-roots/${name})
  file(REMOVE_RECURSE ${_root})
  foreach(f ${_folders})
    file(GLOB _headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${f}/*.h)
    file(MAKE_DIRECTORY ${_root}/${f})
    foreach(h ${_headers})
      get_filename_component(_n ${h} NAME)
      file(CREATE_LINK ${h} ${_root}/${f}/${_n} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${name} PRIVATE ${_root})
  target_include_directories(${name} SYSTEM PRIVATE ${KAL_MUMPS_INCLUDE} ${KAL_SPOOLES_INCLUDE})
endfunction()

# kal_engine: the whole engine for the programs, tests and benchmarks: the top library (the
# program entry), which brings every library below it in layer order, and the solver
# libraries; its users see the headers of every folder.
function(kal_engine_target top)
  add_library(kal_engine INTERFACE)
  target_link_libraries(kal_engine INTERFACE
    ${top}
    ${KAL_SPOOLES_LIB}
    ${KAL_DMUMPS_LIB} ${KAL_MUMPS_COMMON_LIB} ${KAL_PORD_LIB} ${KAL_MPISEQ_LIB}
    ${KAL_LAPACK_LIB} ${KAL_BLAS_LIB}
    ${KAL_FORTRAN_LIB} Threads::Threads m)
  target_include_directories(kal_engine INTERFACE ${PROJECT_SOURCE_DIR})
  target_include_directories(kal_engine SYSTEM INTERFACE ${KAL_MUMPS_INCLUDE} ${KAL_SPOOLES_INCLUDE})
endfunction()
