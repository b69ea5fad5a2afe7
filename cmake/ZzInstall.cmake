# Installing and packaging: the program, the voice player, our shared libraries, the data folder and
# the desktop entry with its icon. The installed program finds everything relative to its own folder:
#   bin/zuriziziz, bin/VoIP
#   lib/zuriziziz/lib*.so          (found through the RPATH $ORIGIN/../lib/zuriziziz)
#   share/zuriziziz/               (the data folder: sounds, pictures; see core/programfolder)
#   share/applications/zuriziziz.desktop, share/icons/hicolor/*/apps/zuriziziz.{svg,png}
# Included at the end of the top-level CMakeLists.txt, when every target exists.

include(GNUInstallDirs)

set(ZZ_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/zuriziziz)
set(ZZ_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/zuriziziz)
set(ZZ_PROGRAM_TARGETS zuriziziz VoIP)

# Every shared library of our own that the program folders build (not the tests', benchmarks' or fuzzers').
set(zz_shared_libs)
function(zz_collect_shared dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        if(type STREQUAL "SHARED_LIBRARY")
            list(APPEND zz_shared_libs ${t})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        if(NOT sub MATCHES "^${CMAKE_SOURCE_DIR}/(tests|bench|fuzz)(/|$)")
            zz_collect_shared(${sub})
        endif()
    endforeach()
    set(zz_shared_libs ${zz_shared_libs} PARENT_SCOPE)
endfunction()
zz_collect_shared(${CMAKE_SOURCE_DIR})

# What running needs, and nothing else: `cmake --build build --target zz_program` (scripts/run).
foreach(t ${ZZ_PROGRAM_TARGETS})
    zz_needs_audio_module(${t})
endforeach()
add_custom_target(zz_program DEPENDS ${ZZ_PROGRAM_TARGETS} ${zz_shared_libs})

# The build tree looks like an installed tree to the program: build/share/zuriziziz is the data folder,
# so a program run from build/zuriziziz/ finds its sounds and pictures as an installed one does.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/share)
file(CREATE_LINK ${CMAKE_SOURCE_DIR}/data ${CMAKE_BINARY_DIR}/share/zuriziziz SYMBOLIC)

set_target_properties(${ZZ_PROGRAM_TARGETS} PROPERTIES INSTALL_RPATH "$ORIGIN/../${ZZ_INSTALL_LIBDIR}")
if(zz_shared_libs)
    set_target_properties(${zz_shared_libs} PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

install(TARGETS ${ZZ_PROGRAM_TARGETS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${zz_shared_libs} LIBRARY DESTINATION ${ZZ_INSTALL_LIBDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION ${ZZ_INSTALL_DATADIR})
install(FILES ${CMAKE_SOURCE_DIR}/desktop/zuriziziz.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/icons/zuriziziz.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
file(GLOB zz_icon_pngs ${CMAKE_SOURCE_DIR}/desktop/icons/*.png)
foreach(png ${zz_icon_pngs})
    get_filename_component(size ${png} NAME_WE)
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME zuriziziz.png)
endforeach()

# The Debian package: `cpack -G DEB` in the build folder (scripts/package).
set(CPACK_PACKAGE_NAME zuriziziz)
set(CPACK_PACKAGE_VENDOR "VarnelIRC")
set(CPACK_PACKAGE_CONTACT "Zuriziziz developers <zuriziziz@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop chat program for the people of one organisation")
set(CPACK_PACKAGE_DESCRIPTION
    "Zuriziziz signs on to the organisation's chat server (IRC with the IRCX extensions) and keeps a\n"
    "contact list with presence, private conversations, channel windows and direct peer links.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries it links come from dpkg-shlibdeps, which also reads our own private libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
# Loaded when first used, not linked, so dpkg-shlibdeps does not see them: OpenSSL's libcrypto, libgsm,
# the sound server's library.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3, libgsm1, libpulse0")
# Signing on with NTLM goes through a GSSAPI mechanism that is loaded, not linked.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gss-ntlmssp")
include(CPack)
