# Shared build settings and helpers of the project.

# Warnings for our own targets.
function(tavrune_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
endfunction()

if(TAVRUNE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Adds a folder, or each direct sub-folder holding a CMakeLists.txt, in name order.
function(tavrune_add_areas)
  foreach(parent IN LISTS ARGN)
    set(dir "${CMAKE_CURRENT_SOURCE_DIR}/${parent}")
    if(EXISTS "${dir}/CMakeLists.txt")
      add_subdirectory("${dir}")
      continue()
    endif()
    file(GLOB children LIST_DIRECTORIES true RELATIVE "${dir}" "${dir}/*")
    list(SORT children)
    foreach(child IN LISTS children)
      if(EXISTS "${dir}/${child}/CMakeLists.txt")
        add_subdirectory("${dir}/${child}")
      endif()
    endforeach()
  endforeach()
endfunction()

# Turns any file into a C++ source that defines
#   extern const unsigned char <symbol>[]; extern const std::size_t <symbol>_size;
# and adds it to <target>. The file is re-read whenever it changes.
function(tavrune_embed_file target input symbol)
  get_filename_component(input "${input}" ABSOLUTE)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
    DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
    COMMENT "Embedding ${input}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()

# cpp-httplib: Debian ships it as a compiled library described by pkg-config only.
# Defines the imported target tavrune::httplib.
function(tavrune_find_httplib)
  if(NOT TARGET tavrune::httplib)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
    add_library(tavrune::httplib ALIAS PkgConfig::CPP_HTTPLIB)
  endif()
endfunction()
