# Every outside library some target links, found once, as imported targets.
# Xml and libzip are for the formula catalog and the sector archive.
# Gui and Widgets: the QApplication of the test, benchmark and demo mains.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Xml)
if(QV_BUILD_TESTS)
    find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
endif()
find_package(Boost 1.74 REQUIRED COMPONENTS system thread filesystem regex)
find_package(log4cxx REQUIRED)
find_package(fmt REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

# The legacy MongoDB C++ driver ships no CMake or pkg-config files.
find_path(MONGOCLIENT_INCLUDE_DIR mongo/bson/bson.h REQUIRED)
find_library(MONGOCLIENT_LIBRARY NAMES mongoclient REQUIRED)
if(NOT TARGET Mongo::bson)
    add_library(Mongo::bson UNKNOWN IMPORTED)
    set_target_properties(Mongo::bson PROPERTIES
        IMPORTED_LOCATION ${MONGOCLIENT_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${MONGOCLIENT_INCLUDE_DIR})
    target_link_libraries(Mongo::bson INTERFACE
        Boost::thread Boost::system Boost::filesystem Boost::regex
        OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
endif()
