# The include rule between the layers, checked over the source tree (cmake -P, run by CTest):
#
#   platform/engine    includes only platform/engine
#   platform/backend   includes only platform/engine and platform/backend
#   platform/plugins   includes only platform/ (never app/, emulator/, runner/)
#   emulator/          never includes app/ or runner/
#   app/               never includes emulator/ or runner/; only app/host (the composition root)
#                      includes platform/plugins
#   app/<subsystem>    includes only itself and the neighbours the table below gives it
#   bench/, fuzz/      never include tests/
#   nobody             includes another library's detail/ folder: "X/detail/..." only from X/
#                      and from X's tests (platform/backend/detail from tests/backend)
#   no source file     includes tests/ or bench/ headers; no include climbs with "../"
#
# Every include form is read: "quoted" and <angle>, and inside app/ a subsystem named without its
# "app/" prefix ("signin/loginScreen.h") counts as app/signin.
#
# -DROOT=<tree> names the tree to check. -DEXPECT=<n>: succeed only when exactly n includes break
# the rule, each of them marked "// leak" at the end of its line (the check's own test runs it
# over a tree of known leaks).

# --- the rooms of app/, lowest first, each with the subsystems it may include (beside itself).
# A subsystem may include only ones listed before it, except for the named exceptions below.
# app/host, the composition root, may include every subsystem and is listed last.
set(APP_SUBSYSTEMS
  "liveops:"
  "time:"
  "analytics:"
  "core:analytics links signin"
  "links:analytics core"
  "support:core"
  "signin:analytics core"
  "accounts:analytics core signin"
  "games:core"
  "gamepage:analytics core games"
  "catalogue:analytics core games gamepage links signin"
  "inbox:analytics core liveops time"
  "feedback:analytics core catalogue support"
  "social:analytics core catalogue games gamepage signin"
  "host:*"
)
# Arrows that still run back down the list, each with why it stays for now.
#   core -> links, signin: the app system's deep-link hook (app/core/zirivaDadoSystemIncoming.cpp)
#     logs links through the links' scrubber, and the main menu (app/core/mainMenu.cpp,
#     zirivaDadoSystemMenu.cpp) switches between the sign-in screens it holds in the scene; both
#     move up once the navigation leaves app/core.
set(APP_BACK_ARROW_REASONS
  "core>links:the app system's deep-link hook scrubs links for the log"
  "core>signin:the main menu holds and switches the sign-in screens"
)
cmake_minimum_required(VERSION 3.20)

if(NOT ROOT)
  message(FATAL_ERROR "LayerCheck: -DROOT=<source tree> is required")
endif()

set(violations 0)
set(mistaken 0)

# APP_ALLOWED_<name>: what app/<name> may include; APP_RANK_<name>: its place in the order.
set(app_names "")
set(rank 0)
foreach(row ${APP_SUBSYSTEMS})
  string(REGEX MATCH "^([a-z_]+):(.*)$" matched "${row}")
  set(name "${CMAKE_MATCH_1}")
  string(REPLACE " " ";" allowed "${CMAKE_MATCH_2}")
  list(APPEND app_names "${name}")
  set(APP_ALLOWED_${name} "${allowed}")
  set(APP_RANK_${name} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()
set(app_exceptions "")
foreach(entry ${APP_BACK_ARROW_REASONS})
  string(REGEX MATCH "^([a-z_]+>[a-z_]+):" matched "${entry}")
  list(APPEND app_exceptions "${CMAKE_MATCH_1}")
endforeach()
# The table itself keeps to its order: a neighbour listed after its user is a back arrow, allowed
# only with a stated reason.
foreach(name ${app_names})
  foreach(neighbour ${APP_ALLOWED_${name}})
    if(neighbour STREQUAL "*")
      continue()
    endif()
    if(NOT DEFINED APP_RANK_${neighbour})
      message(FATAL_ERROR "LayerCheck: app/${name} names app/${neighbour}, which has no row")
    endif()
    if(APP_RANK_${neighbour} GREATER APP_RANK_${name} AND NOT "${name}>${neighbour}" IN_LIST app_exceptions)
      message(FATAL_ERROR "LayerCheck: app/${name} -> app/${neighbour} runs back down the order "
                          "without a reason in APP_BACK_ARROW_REASONS")
    endif()
  endforeach()
endforeach()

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
  endif()
  if(NOT why AND source MATCHES "^app/([^/]+)/")
    set(from "${CMAKE_MATCH_1}")
    if(target MATCHES "^app/([^/]+)/")
      set(to "${CMAKE_MATCH_1}")
      if(NOT DEFINED APP_RANK_${from})
        set(why "app/${from} has no row in the subsystem table (cmake/LayerCheck.cmake)")
      elseif(NOT DEFINED APP_RANK_${to})
        set(why "app/${to} has no row in the subsystem table (cmake/LayerCheck.cmake)")
      elseif(NOT to STREQUAL from AND NOT "*" IN_LIST APP_ALLOWED_${from}
             AND NOT to IN_LIST APP_ALLOWED_${from})
        string(REPLACE ";" ", " listed "${APP_ALLOWED_${from}}")
        if(listed)
          set(why "app/${from} may include only ${listed} (subsystem table)")
        else()
          set(why "app/${from} includes no other subsystem (subsystem table)")
        endif()
      endif()
    endif()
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
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${lines})
    string(REGEX MATCH "include[ \t]*[\"<]([^\">]+)[\">]" quoted "${line}")
    set(target "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^(\\./)+" "" target "${target}")
    # Inside app/ a subsystem may be named from app/ itself.
    string(REGEX MATCH "^[^/]+" first "${target}")
    if(source MATCHES "^app/" AND first IN_LIST app_names AND target MATCHES "/")
      set(target "app/${target}")
    endif()
    why_forbidden("${source}" "${target}" why)
    if(why)
      report("${file}" "${target}" "${why}")
    endif()
    # In the check's own test data each planted leak says so at the end of its line.
    if(DEFINED EXPECT)
      if(why AND NOT line MATCHES "// leak$")
        message(STATUS "${source}: \"${target}\" was reported but is not a planted leak")
        math(EXPR mistaken "${mistaken} + 1")
      elseif(NOT why AND line MATCHES "// leak$")
        message(STATUS "${source}: the planted leak \"${target}\" was missed")
        math(EXPR mistaken "${mistaken} + 1")
      endif()
    endif()
  endforeach()
endforeach()

if(DEFINED EXPECT)
  if(mistaken GREATER 0)
    message(FATAL_ERROR "LayerCheck: ${mistaken} includes judged unlike their marks in the test data")
  endif()
  if(NOT violations EQUAL EXPECT)
    message(FATAL_ERROR "LayerCheck: expected ${EXPECT} includes across the layers, found ${violations}")
  endif()
  message(STATUS "LayerCheck: found the ${EXPECT} known leaks")
elseif(violations GREATER 0)
  message(FATAL_ERROR "LayerCheck: ${violations} includes cross the layers (rule at the top of cmake/LayerCheck.cmake)")
else()
  message(STATUS "LayerCheck: every include keeps to the layers")
endif()
