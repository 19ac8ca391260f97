# The include rule between the layers, checked over the source tree (cmake -P, run by CTest):
#
#   platform/engine    includes only platform/engine
#   platform/backend   includes only platform/engine and platform/backend
#   platform/plugins   includes only platform/ (never app/, emulator/, runner/)
#   emulator/          never includes app/ or runner/
#   app/               never includes emulator/ or runner/; only app/host (the composition root)
#                      includes platform/plugins; app/liveops includes no other part of app/
#   bench/, fuzz/      never include tests/
#   nobody             includes another library's detail/ folder: "X/detail/..." only from X/
#                      and from X's tests (platform/backend/detail from tests/backend)
#   no source file     includes tests/ or bench/ headers; no include climbs with "../"
#
# -DROOT=<tree> names the tree to check. -DEXPECT=<n>: succeed only when exactly n includes break
# the rule (the check's own test runs it over a tree of known leaks).

if(NOT ROOT)
  message(FATAL_ERROR "LayerCheck: -DROOT=<source tree> is required")
endif()

set(violations 0)

function(report file target why)
  file(RELATIVE_PATH shown "${ROOT}" "${file}")
  message(STATUS "${shown}: includes \"${target}\": ${why}")
  math(EXPR count "${violations} + 1")
  set(violations ${count} PARENT_SCOPE)
endfunction()

# The folder a detail/ include belongs to, e.g. platform/backend for platform/backend/detail/X.h.
function(detail_owner target out)
  string(REGEX MATCH "^(.*)/detail/" found "${target}")
  if(found)
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Why `source` (a path under ROOT) may not include `target`; empty when it may.
function(why_forbidden source target out)
  set(why "")
  if(target MATCHES "^\\.\\./|/\\.\\./")
    set(why "climbs out of its folder; name it from the repository root")
  endif()
  detail_owner("${target}" owner)
  if(owner)
    string(REGEX REPLACE "^platform/" "" mirrored "${owner}")
    if(NOT source MATCHES "^${owner}/" AND NOT source MATCHES "^tests/${mirrored}/")
      set(why "another library's detail/ (only ${owner}/ and tests/${mirrored}/ may)")
    endif()
  endif()
  if(target MATCHES "^tests/" AND NOT source MATCHES "^tests/")
    set(why "a test header outside tests/")
  endif()
  if(target MATCHES "^bench/" AND NOT source MATCHES "^bench/")
    set(why "a benchmark header outside bench/")
  endif()
  if(source MATCHES "^platform/engine/" AND target MATCHES "^(app|emulator|runner|platform/backend|platform/plugins)/")
    set(why "the engine is the bottom layer")
  elseif(source MATCHES "^platform/backend/" AND target MATCHES "^(app|emulator|runner|platform/plugins)/")
    set(why "the backend clients sit on the engine only")
  elseif(source MATCHES "^platform/" AND target MATCHES "^(app|emulator|runner)/")
    set(why "platform never includes app, emulator or runner")
  elseif(source MATCHES "^emulator/" AND target MATCHES "^(app|runner)/")
    set(why "the emulator shares only the wire protocol with the app")
  elseif(source MATCHES "^app/" AND target MATCHES "^(emulator|runner)/")
    set(why "the app never includes the emulator or the runner")
  elseif(source MATCHES "^app/" AND NOT source MATCHES "^app/host/" AND target MATCHES "^platform/plugins/")
    set(why "only the composition root (app/host) sees the plug-ins")
  elseif(source MATCHES "^app/liveops/" AND target MATCHES "^app/" AND NOT target MATCHES "^app/liveops/")
    set(why "the messaging library depends on the engine only")
  endif()
  set(${out} "${why}" PARENT_SCOPE)
endfunction()

set(sources "")
foreach(dir app platform emulator runner bench fuzz tests)
  if(IS_DIRECTORY "${ROOT}/${dir}")
    file(GLOB_RECURSE found "${ROOT}/${dir}/*.h" "${ROOT}/${dir}/*.hpp" "${ROOT}/${dir}/*.cpp"
         "${ROOT}/${dir}/*.cc")
    list(APPEND sources ${found})
  endif()
endforeach()

foreach(file ${sources})
  file(RELATIVE_PATH source "${ROOT}" "${file}")
  # A tree of known leaks kept as the check's own test data is not part of the build.
  if(source MATCHES "^tests/data/layering/" AND NOT EXPECT)
    continue()
  endif()
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX MATCH "\"([^\"]+)\"" quoted "${line}")
    set(target "${CMAKE_MATCH_1}")
    why_forbidden("${source}" "${target}" why)
    if(why)
      report("${file}" "${target}" "${why}")
    endif()
  endforeach()
endforeach()

if(DEFINED EXPECT)
  if(NOT violations EQUAL EXPECT)
    message(FATAL_ERROR "LayerCheck: expected ${EXPECT} includes across the layers, found ${violations}")
  endif()
  message(STATUS "LayerCheck: found the ${EXPECT} known leaks")
elseif(violations GREATER 0)
  message(FATAL_ERROR "LayerCheck: ${violations} includes cross the layers (rule at the top of cmake/LayerCheck.cmake)")
else()
  message(STATUS "LayerCheck: every include keeps to the layers")
endif()
