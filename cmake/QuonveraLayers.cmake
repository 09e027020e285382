# One library per layer of src/. Sources include each other as "layer/File.h", so a plain
# include path of src/ would let any layer reach every header. Instead each layer gets an include
# root of its own in the build tree (a symbolic link "<layer>" to src/<layer>), published to the
# targets that link it: including a layer you do not link is a compile error.
#
# Each layer also has an include check that runs before it compiles: every #include line of its
# sources must name one of the layers it may use, or a system header on its allow-list (the C++
# standard library and POSIX everywhere; Qt, X11, PulseAudio, AT-SPI, libcurl only where named).

set(QUONVERA_INCLUDE_ROOTS ${PROJECT_BINARY_DIR}/include-roots)
# System headers every layer may include: the C++ standard library and POSIX.
set(QUONVERA_STANDARD_HEADERS
  "^[a-z_0-9]+$"
  "^(unistd|fcntl|poll|signal|errno|dirent|pwd|spawn|sched|time|stdlib|string|stdio)\\.h$"
  "^sys/[a-z_]+\\.h$")

# Code of our own, layers as well as tests and benchmarks, gets the warning flags (and the
# sanitizers when they are on); libraries brought in from outside, such as whisper.cpp, do not.
add_library(quonvera_warnings INTERFACE)
target_compile_options(quonvera_warnings INTERFACE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
  $<$<BOOL:${QUONVERA_WERROR}>:-Werror>)
if(QUONVERA_SANITIZE)
  target_compile_options(quonvera_warnings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(quonvera_warnings INTERFACE -fsanitize=address,undefined)
endif()

# quonvera_layer(<target> FOLDER <folder under src/> [FILES_ONLY]
#                USES <folders whose headers it may include>...
#                SYSTEM <regular expressions of system headers it may include>...)
# Builds a static library of FOLDER's sources (sub-folders included unless FILES_ONLY: then only
# the folder's own files, the sub-folders being layers of their own; main.cpp left to the
# executable) and adds its include root
# and include check. Link the layers it uses with target_link_libraries afterwards.
function(quonvera_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "FILES_ONLY" "FOLDER" "USES;SYSTEM")
  set(folder ${PROJECT_SOURCE_DIR}/src/${arg_FOLDER})
  set(root ${QUONVERA_INCLUDE_ROOTS}/${target})
  file(REMOVE_RECURSE ${root})
  if(arg_FILES_ONLY)
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    foreach(source IN LISTS sources)
      get_filename_component(name ${source} NAME)
      if(name MATCHES "\\.h$")
        file(MAKE_DIRECTORY ${root}/${arg_FOLDER})
        file(CREATE_LINK ${source} ${root}/${arg_FOLDER}/${name} SYMBOLIC)
      endif()
    endforeach()
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    get_filename_component(parent ${root}/${arg_FOLDER} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${folder} ${root}/${arg_FOLDER} SYMBOLIC)
  endif()
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  # A folder's main.cpp is a program's entry point: the executable compiles it, not the library.
  list(FILTER compiled EXCLUDE REGEX "/main\\.cpp$")
  add_library(${target} STATIC ${compiled})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
  target_link_libraries(${target} PRIVATE quonvera_warnings)

  set(check_config ${PROJECT_BINARY_DIR}/include-checks/${target}.cmake)
  set(stamp ${PROJECT_BINARY_DIR}/include-checks/${target}.checked)
  set(layer ${target})
  set(uses ${arg_FOLDER} ${arg_USES})
  set(system ${QUONVERA_STANDARD_HEADERS} ${arg_SYSTEM})
  file(CONFIGURE OUTPUT ${check_config} @ONLY CONTENT [==[
set(layer "@layer@")
set(source_root "@PROJECT_SOURCE_DIR@")
set(sources [=[@sources@]=])
set(uses [=[@uses@]=])
set(system [=[@system@]=])
]==])
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DCONFIG=${check_config} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
    DEPENDS ${sources} ${check_config} ${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()
