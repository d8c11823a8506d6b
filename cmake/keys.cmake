# The two built-in keys are build settings. They reach the code only through
# the generated header xdsp_build_keys.h and are never printed by the build.
set(XDSP_LINK_KEY "TlvDspLinkKey#01" CACHE STRING
    "AES-128 key of the processor handshake: exactly 16 ASCII characters")
set(XDSP_SCENE_KEY "TlvSceneKey#015" CACHE STRING
    "AES-128 key of enciphered scene bodies: exactly 15 ASCII characters (a zero byte completes the 16-byte key)")

function(xdsp_check_key name value length)
  string(LENGTH "${value}" len)
  if(NOT len EQUAL ${length})
    message(FATAL_ERROR "${name} must be exactly ${length} characters long")
  endif()
  # Printable ASCII only, without the quote and the backslash, so that the
  # value can stand in a C string literal as it is.
  string(FIND "${value}" "\"" quote)
  string(FIND "${value}" "\\" backslash)
  if(NOT value MATCHES "^[ -~]+$" OR NOT quote EQUAL -1 OR NOT backslash EQUAL -1)
    message(FATAL_ERROR "${name} may hold printable ASCII characters except '\"' and '\\'")
  endif()
endfunction()

xdsp_check_key(XDSP_LINK_KEY "${XDSP_LINK_KEY}" 16)
xdsp_check_key(XDSP_SCENE_KEY "${XDSP_SCENE_KEY}" 15)

set(XDSP_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/xdsp_build_keys.h.in"
               "${XDSP_GENERATED_DIR}/xdsp_build_keys.h" @ONLY)

# Interface target through which the library and the simulator see the keys.
add_library(xdsp_build_keys INTERFACE)
target_include_directories(xdsp_build_keys INTERFACE "${XDSP_GENERATED_DIR}")
