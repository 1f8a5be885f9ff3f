# Helpers that keep the per-folder CMakeLists short. Sources are globbed so a
# new class is one header/source pair and nothing else.
#
# Every header is included from one root as "<folder>/header.h": subsystem
# and shared headers from the source root, platform headers from platform/.
# Include directories are per target (what a target links is what it may
# include); scripts/check-layers.sh is what keeps includes in layer order.

# Warnings of our own targets (never forced on outside code).
add_library(qv_warnings INTERFACE)
target_compile_options(qv_warnings INTERFACE -Wall -Wextra)

# Qt 5's and Boost's headers use their own deprecated declarations (Qt's
# QString/QDateTime overloads, Boost.Bind placeholders, asio's old executor
# members); targets that include them link this as well.
add_library(qv_quiet_deprecations INTERFACE)
target_compile_options(qv_quiet_deprecations INTERFACE -Wno-deprecated-declarations)

# Adds every direct sub-folder of <dir> that has a CMakeLists.txt.
function(qv_add_folders dir)
    file(GLOB _children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*)
    list(SORT _children)
    foreach(child IN LISTS _children)
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

function(_qv_glob_sources out dir)
    file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    set(${out} ${_src} PARENT_SCOPE)
endfunction()

# qv_platform_library(<name> [DEPS targets...])
# A stand-in for one platform library: target plat_<name>, headers included as
# "<name>/header.h". It sees the shared layer (qv_base) and the platform
# libraries of its DEPS, never a subsystem.
function(qv_platform_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    _qv_glob_sources(_src ${CMAKE_CURRENT_SOURCE_DIR})
    add_library(plat_${name} STATIC ${_src})
    target_include_directories(plat_${name} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/platform>
        $<INSTALL_INTERFACE:include/qvformula>)
    target_link_libraries(plat_${name} PUBLIC qv_base ${ARG_DEPS})
    target_link_libraries(plat_${name} PRIVATE qv_warnings qv_quiet_deprecations)
endfunction()

# qv_subsystem(<folder> [DEPS targets...])
# One subsystem folder as target qv_<folder>; headers included as
# "<folder>/header.h". The shared library takes it whole.
function(qv_subsystem name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    _qv_glob_sources(_src ${CMAKE_CURRENT_SOURCE_DIR})
    add_library(qv_${name} STATIC ${_src})
    target_include_directories(qv_${name} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
        $<INSTALL_INTERFACE:include/qvformula>)
    target_compile_definitions(qv_${name} PRIVATE QV_BUILDING_LIBRARY)
    target_link_libraries(qv_${name} PUBLIC qv_base ${ARG_DEPS})
    target_link_libraries(qv_${name} PRIVATE qv_warnings qv_quiet_deprecations)
endfunction()

# qv_test_folder(<name> LIBS targets...)
# Builds the tests of the current folder: every *_test.cpp goes into
# test_<name>; every *_threads_test.cpp into test_<name>_threads, whose
# tests carry the CTest label "threads". The LIBS are linked whole so that
# registrations done by static initialisers are present.
function(qv_test_folder name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    file(GLOB _thr CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_threads_test.cpp)
    file(GLOB _extra CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp
                                       ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.h)
    set(_plain ${_all})
    if(_thr)
        list(REMOVE_ITEM _plain ${_thr})
    endif()
    if(_plain AND NOT QV_THREADS_TESTS_ONLY)
        _qv_add_test_exe(test_${name} "" "${_plain};${_extra}" "${ARG_LIBS}")
    endif()
    if(_thr)
        _qv_add_test_exe(test_${name}_threads "threads" "${_thr};${_extra}" "${ARG_LIBS}")
        add_dependencies(threads_tests test_${name}_threads)
    endif()
endfunction()

function(_qv_add_test_exe exe label sources libs)
    add_executable(${exe} ${sources})
    qv_link_whole(${exe} ${libs})
    target_link_libraries(${exe} PRIVATE qv_testsupport qv_warnings qv_quiet_deprecations)
    # The test main sets QT_QPA_PLATFORM=offscreen and TZ=Asia/Shanghai
    # itself (a list-valued ENVIRONMENT does not survive test discovery).
    set(_props TIMEOUT 300)
    if(label)
        list(APPEND _props LABELS ${label})
    endif()
    gtest_discover_tests(${exe}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${_props})
endfunction()

# qv_link_whole(<target> libs...)
# Links static libraries whole (every object, so static initialisers run),
# then normally so their own dependencies follow. Written out by hand because
# CMake refuses a library linked both with and without WHOLE_ARCHIVE.
function(qv_link_whole target)
    foreach(lib IN LISTS ARGN)
        if(TARGET ${lib})
            get_target_property(_type ${lib} TYPE)
            if(_type STREQUAL "STATIC_LIBRARY")
                target_link_libraries(${target} PRIVATE
                    -Wl,--whole-archive $<TARGET_FILE:${lib}> -Wl,--no-whole-archive)
            endif()
        endif()
        target_link_libraries(${target} PRIVATE ${lib})
    endforeach()
endfunction()
