# Writes and installs vernith.pc, the package for hosts built through pkg-config.
#
# The file finds the prefix from its own folder, <libdir>/pkgconfig, one level up per
# component of that path, so that it holds for any prefix (one given at install time
# included) and any depth of libdir (lib, lib/x86_64-linux-gnu); install folders given as
# absolute paths are written as they stand.
set(VERNITH_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${VERNITH_PC_DIR}")
    set(VERNITH_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
    file(RELATIVE_PATH up "/${VERNITH_PC_DIR}" "/")
    string(REGEX REPLACE "/$" "" up "${up}")
    set(VERNITH_PC_PREFIX "\${pcfiledir}/${up}")
endif()

# An install folder as the file names it: below ${prefix}, or as it stands when absolute.
function(vernith_pc_path var path)
    if(IS_ABSOLUTE "${path}")
        set(${var} "${path}" PARENT_SCOPE)
    else()
        set(${var} "\${prefix}/${path}" PARENT_SCOPE)
    endif()
endfunction()
vernith_pc_path(VERNITH_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
vernith_pc_path(VERNITH_PC_INCLUDEDIR ${VERNITH_INSTALL_INCLUDEDIR})

# Boost, whose boost/any.hpp the public headers include, has no pkg-config file: its
# include folders go into Cflags (pkg-config leaves out those the compiler searches anyway).
set(VERNITH_PC_BOOST_CFLAGS "")
foreach(dir ${Boost_INCLUDE_DIRS})
    string(APPEND VERNITH_PC_BOOST_CFLAGS " -I${dir}")
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/vernith.pc.in ${CMAKE_BINARY_DIR}/vernith.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vernith.pc DESTINATION ${VERNITH_PC_DIR})
