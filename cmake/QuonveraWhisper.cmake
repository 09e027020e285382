# Local speech recognition through whisper.cpp.
#
#   QUONVERA_WHISPER=AUTO  use an installed whisper.cpp (CMake package or pkg-config); otherwise
#                          fetch the pinned release when the network allows; otherwise build
#                          without local recognition (the cloud service carries every recording)
#   QUONVERA_WHISPER=ON    the same, but a build without whisper.cpp is an error
#   QUONVERA_WHISPER=OFF   never use whisper.cpp
#
# A local checkout is used instead of a download with -DFETCHCONTENT_SOURCE_DIR_WHISPER=<path>.
# Sets QUONVERA_HAVE_WHISPER and QUONVERA_WHISPER_TARGET (the library to link), and prints one
# "Local transcription: ..." status line saying whether local recognition is part of the build and why.

set(QUONVERA_WHISPER AUTO CACHE STRING "Local speech recognition with whisper.cpp: AUTO, ON or OFF")
set_property(CACHE QUONVERA_WHISPER PROPERTY STRINGS AUTO ON OFF)
set(QUONVERA_WHISPER_REPOSITORY "https://github.com/ggml-org/whisper.cpp.git" CACHE STRING
    "Where the pinned whisper.cpp release is fetched from")
set(QUONVERA_WHISPER_TAG "v1.9.3" CACHE STRING "The whisper.cpp release fetched when none is installed")

set(QUONVERA_HAVE_WHISPER OFF)
set(_quonvera_whisper_target "")
set(_quonvera_whisper_how "")

# Sets `result` to the whisper.cpp target, or `why_not` to the reason there is none.
function(_quonvera_fetch_whisper result why_not)
  include(FetchContent)
  if(NOT FETCHCONTENT_SOURCE_DIR_WHISPER)
    if(FETCHCONTENT_FULLY_DISCONNECTED)
      set(${why_not} "whisper.cpp is not installed and FETCHCONTENT_FULLY_DISCONNECTED forbids fetching it" PARENT_SCOPE)
      return()
    endif()
    # FetchContent stops the configuration when a download fails; ask the server first so that
    # a machine without network builds without local recognition instead.
    find_package(Git QUIET)
    if(NOT GIT_FOUND)
      message(STATUS "whisper.cpp: git not found, cannot fetch ${QUONVERA_WHISPER_TAG}")
      set(${why_not} "whisper.cpp is not installed and git, needed to fetch it, is missing" PARENT_SCOPE)
      return()
    endif()
    execute_process(
      COMMAND ${GIT_EXECUTABLE} ls-remote --exit-code --tags ${QUONVERA_WHISPER_REPOSITORY} ${QUONVERA_WHISPER_TAG}
      RESULT_VARIABLE reachable OUTPUT_QUIET ERROR_QUIET TIMEOUT 30)
    if(NOT reachable EQUAL 0)
      message(STATUS "whisper.cpp: ${QUONVERA_WHISPER_REPOSITORY} is not reachable, not fetching ${QUONVERA_WHISPER_TAG}")
      set(${why_not} "whisper.cpp is not installed and ${QUONVERA_WHISPER_REPOSITORY} could not be reached to fetch it" PARENT_SCOPE)
      return()
    endif()
  endif()
  FetchContent_Declare(whisper
    GIT_REPOSITORY ${QUONVERA_WHISPER_REPOSITORY}
    GIT_TAG ${QUONVERA_WHISPER_TAG}
    GIT_SHALLOW TRUE)
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)  # let the variables below set whisper.cpp's options
  set(BUILD_SHARED_LIBS OFF)
  set(WHISPER_BUILD_TESTS OFF)
  set(WHISPER_BUILD_EXAMPLES OFF)
  set(WHISPER_BUILD_SERVER OFF)
  set(WHISPER_ALL_WARNINGS OFF)
  FetchContent_MakeAvailable(whisper)
  # The library is linked into the program; its headers, archives and CMake files are not part of
  # an installed application (a full `cmake --install` skips excluded folders' install rules).
  set_property(DIRECTORY ${whisper_SOURCE_DIR} PROPERTY EXCLUDE_FROM_ALL TRUE)
  if(TARGET whisper)
    set(${result} whisper PARENT_SCOPE)
  else()
    set(${why_not} "the fetched whisper.cpp ${QUONVERA_WHISPER_TAG} defines no whisper target" PARENT_SCOPE)
  endif()
endfunction()

if(NOT QUONVERA_WHISPER STREQUAL "OFF")
  if(NOT FETCHCONTENT_SOURCE_DIR_WHISPER)
    find_package(whisper CONFIG QUIET)
    if(whisper_FOUND AND TARGET whisper)
      set(_quonvera_whisper_target whisper)
      set(_quonvera_whisper_how "the installed whisper.cpp package in ${whisper_DIR}")
      message(STATUS "whisper.cpp: using the installed package ${whisper_DIR}")
    else()
      pkg_check_modules(QUONVERA_WHISPER_PC QUIET IMPORTED_TARGET whisper)
      if(QUONVERA_WHISPER_PC_FOUND)
        set(_quonvera_whisper_target PkgConfig::QUONVERA_WHISPER_PC)
        set(_quonvera_whisper_how "the installed whisper.cpp library ${QUONVERA_WHISPER_PC_VERSION}")
        message(STATUS "whisper.cpp: using the installed library ${QUONVERA_WHISPER_PC_VERSION} (pkg-config)")
      endif()
    endif()
  endif()
  if(NOT _quonvera_whisper_target)
    _quonvera_fetch_whisper(_quonvera_whisper_target _quonvera_whisper_why_not)
    if(_quonvera_whisper_target)
      set(_quonvera_whisper_how "whisper.cpp ${QUONVERA_WHISPER_TAG} built from source")
      message(STATUS "whisper.cpp: building ${QUONVERA_WHISPER_TAG} from source")
    endif()
  endif()
  if(_quonvera_whisper_target)
    set(QUONVERA_HAVE_WHISPER ON)
    set(QUONVERA_WHISPER_TARGET ${_quonvera_whisper_target})
  elseif(QUONVERA_WHISPER STREQUAL "ON")
    message(FATAL_ERROR "QUONVERA_WHISPER=ON but whisper.cpp is neither installed nor fetchable "
                        "(set FETCHCONTENT_SOURCE_DIR_WHISPER to a local checkout)")
  endif()
else()
  set(_quonvera_whisper_why_not "QUONVERA_WHISPER=OFF")
endif()
if(QUONVERA_HAVE_WHISPER)
  message(STATUS "Local transcription: included (${_quonvera_whisper_how})")
else()
  message(STATUS "Local transcription: not included (${_quonvera_whisper_why_not}); "
                 "every recording goes to the cloud service")
endif()
