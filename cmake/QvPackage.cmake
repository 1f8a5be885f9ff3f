# libqvformula.so as an installable package: the library with its version,
# its public headers under include/qvformula/ (included as "formula/x.h",
# "calcor/x.h", ... as in the source tree), a CMake package
# (find_package(qvformula CONFIG) gives qvformula::qvformula) and a
# pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(qvformula PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    EXPORT_NAME qvformula
    INSTALL_RPATH "$ORIGIN")
add_library(qvformula::qvformula ALIAS qvformula)

set(QV_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/qvformula)
target_include_directories(qvformula INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/platform>
    $<INSTALL_INTERFACE:${QV_INSTALL_INCLUDEDIR}>)
# What the public headers include.
target_link_libraries(qvformula INTERFACE
    Qt5::Core Qt5::Xml log4cxx Mongo::bson Boost::system Boost::thread Threads::Threads)
target_compile_features(qvformula INTERFACE cxx_std_17)

install(TARGETS qvformula EXPORT qvformulaTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Headers: the shared layer and each subsystem folder, and each platform
# stand-in's folder, side by side under one prefix.
foreach(dir IN ITEMS common ${QV_SUBSYSTEMS})
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${dir})
        install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/ DESTINATION ${QV_INSTALL_INCLUDEDIR}/${dir}
                FILES_MATCHING PATTERN "*.h")
    endif()
endforeach()
get_property(_qv_platforms GLOBAL PROPERTY QV_PLATFORM_TARGETS)
foreach(target IN LISTS _qv_platforms)
    string(REGEX REPLACE "^plat_" "" _dir ${target})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/${_dir}/ DESTINATION ${QV_INSTALL_INCLUDEDIR}/${_dir}
            FILES_MATCHING PATTERN "*.h")
endforeach()

set(QV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qvformula)
install(EXPORT qvformulaTargets NAMESPACE qvformula:: DESTINATION ${QV_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/qvformulaConfig.cmake.in
    ${PROJECT_BINARY_DIR}/qvformulaConfig.cmake INSTALL_DESTINATION ${QV_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qvformulaConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qvformulaConfig.cmake ${PROJECT_BINARY_DIR}/qvformulaConfigVersion.cmake
        DESTINATION ${QV_CMAKE_DIR})

# pkg-config; relocatable (paths relative to the .pc file's folder).
get_filename_component(QV_MONGOCLIENT_LIBDIR ${MONGOCLIENT_LIBRARY} DIRECTORY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/qvformula.pc.in ${PROJECT_BINARY_DIR}/qvformula.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qvformula.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
