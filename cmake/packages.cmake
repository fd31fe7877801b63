# What is installed, and the packages made of it: a Debian package of the
# installed files (cpack -G DEB in the build folder) and, with KOBAL.COM,
# the FreeDOS package KOBAL.ZIP (built with everything else).
#
# Three components: the program, its man page, the examples, the pictures
# and KOBAL.COM go everywhere; the README and the licence as they are go to
# an install into a prefix (cmake --install); the package has them as Debian
# keeps them instead (component deb, which only cpack installs): the README
# and the Debian changelog compressed, the machine-readable copyright.

# The time of this version: that of the changelog's top entry, in the
# packages' metadata and on every file in them.
set(KOBAL_DEBIAN_CHANGELOG ${CMAKE_SOURCE_DIR}/packaging/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KOBAL_DEBIAN_CHANGELOG})
file(STRINGS ${KOBAL_DEBIAN_CHANGELOG} trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" release_time "${trailer}")
execute_process(COMMAND date -u -d "${release_time}" "+%s;%Y-%m-%d"
  OUTPUT_VARIABLE release OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed OR NOT release MATCHES "^[0-9]+;[0-9-]+$")
  message(FATAL_ERROR "${KOBAL_DEBIAN_CHANGELOG}: no date in its top entry's last line: '${trailer}'")
endif()
list(GET release 0 KOBAL_RELEASE_EPOCH)
list(GET release 1 KOBAL_RELEASE_DATE)
set(KOBAL_SOURCE_SITE "" CACHE STRING "Where the source is published (a URL), for the packages' metadata")

include(GNUInstallDirs)
install(TARGETS kobal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The man page, the README and the changelog compressed as Debian keeps
# them; -n leaves the name and time out of the file, so the same text gives
# the same bytes. A build without KOBAL.COM has a man page without its entry
# (cmake/man_page.cmake).
find_program(KOBAL_GZIP gzip REQUIRED)
set(KOBAL_MAN_SOURCE ${CMAKE_BINARY_DIR}/kobal.1)
set(KOBAL_MAN_PAGE ${CMAKE_BINARY_DIR}/kobal.1.gz)
set(KOBAL_README ${CMAKE_BINARY_DIR}/README.md.gz)
set(KOBAL_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${KOBAL_MAN_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/docs/kobal.1 -DOUT=${KOBAL_MAN_SOURCE}
          -DDOS=${KOBAL_DOS} -P ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/kobal.1 ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
  VERBATIM)
foreach(pair "${KOBAL_MAN_SOURCE};${KOBAL_MAN_PAGE}" "${CMAKE_SOURCE_DIR}/README.md;${KOBAL_README}"
             "${KOBAL_DEBIAN_CHANGELOG};${KOBAL_CHANGELOG}")
  list(GET pair 0 source)
  list(GET pair 1 compressed)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${KOBAL_GZIP} -9n -c ${source} > ${compressed}
    DEPENDS ${source}
    VERBATIM)
endforeach()
add_custom_target(kobal_compressed_docs ALL DEPENDS ${KOBAL_MAN_PAGE} ${KOBAL_README} ${KOBAL_CHANGELOG})
install(FILES ${KOBAL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The README's pictures, where its links point.
file(GLOB KOBAL_PICTURES CONFIGURE_DEPENDS docs/*.svg docs/*.png)
install(FILES ${KOBAL_PICTURES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
if(KOBAL_DOS)
  # For a DOS machine or emulator; the native program does not use it.
  install(FILES ${KOBAL_DOS_DIR}/KOBAL.COM DESTINATION ${CMAKE_INSTALL_DATADIR}/kobal)
endif()

install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)

install(FILES ${KOBAL_README} ${KOBAL_CHANGELOG} packaging/debian/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)

# KOBAL.ZIP: APPINFO\KOBAL.LSM, BIN\KOBAL.COM and the user's guide and
# licence as DOS text files in DOC\KOBAL.
if(KOBAL_DOS)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    # The LSM's Primary-site (required) and Original-site: where the source
    # is published, given as KOBAL_SOURCE_SITE. Without one the fields say
    # that there is none, and KOBAL is no port of another program.
    if(KOBAL_SOURCE_SITE)
      set(KOBAL_LSM_PRIMARY_SITE "${KOBAL_SOURCE_SITE}")
      set(KOBAL_LSM_ORIGINAL_SITE "${KOBAL_SOURCE_SITE}")
    else()
      set(KOBAL_LSM_PRIMARY_SITE "none: the source is not published on a site")
      set(KOBAL_LSM_ORIGINAL_SITE "none: KOBAL is no port, this package is the original")
    endif()
    set(KOBAL_LSM ${CMAKE_BINARY_DIR}/freedos/KOBAL.LSM)
    configure_file(packaging/freedos/kobal.lsm.in ${KOBAL_LSM} @ONLY)
    set(KOBAL_ZIP_SCRIPT ${CMAKE_SOURCE_DIR}/packaging/freedos/make_zip.py)
    set(KOBAL_ZIP_TEXTS ${CMAKE_SOURCE_DIR}/docs/dos-guide.txt ${CMAKE_SOURCE_DIR}/LICENSE ${KOBAL_LSM})
    # KOBAL.COM is remade with the program's ELF file, on which DEPENDS
    # dos_KOBAL puts the archive.
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/KOBAL.ZIP
      COMMAND Python3::Interpreter ${KOBAL_ZIP_SCRIPT} ${CMAKE_BINARY_DIR}/KOBAL.ZIP
              ${KOBAL_RELEASE_DATE} ${KOBAL_DOS_DIR}/KOBAL.COM ${KOBAL_ZIP_TEXTS}
      DEPENDS dos_KOBAL ${KOBAL_ZIP_SCRIPT} ${KOBAL_ZIP_TEXTS}
      VERBATIM)
    add_custom_target(freedos_package ALL DEPENDS ${CMAKE_BINARY_DIR}/KOBAL.ZIP)
  else()
    message(STATUS "KOBAL.ZIP is left out: it is made with python3")
  endif()
endif()

set(CPACK_PACKAGE_NAME kobal)
set(CPACK_PACKAGE_VERSION ${KOBAL_VERSION})
set(CPACK_PACKAGE_VENDOR "the KOBAL authors")
set(CPACK_PACKAGE_CONTACT "the KOBAL authors <kobal@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "free space of the drives, in colour, as a DOS utility shows it")
# One line of the control file per line here (at most 80 columns).
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "kobal prints one coloured row per drive with its free space, used space,\n"
  "size, the share that is free, the cluster size and the date and name of its\n"
  "volume label, closed by a total line, exactly as its DOS build KOBAL.COM\n"
  "does on MS-DOS.\n"
  "\n"
  "The native program runs the DOS program's code on a simulated PC whose\n"
  "drives are the host's file systems, or a DOS machine described in a TOML\n"
  "file.")
if(KOBAL_DOS)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION
    " KOBAL.COM is installed under /usr/share/kobal for DOS machines and\n"
    "emulators.")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(KOBAL_SOURCE_SITE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KOBAL_SOURCE_SITE}")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: the C library, all the program loads (the suite package_deb
# holds it to that), from glibc 2.36 on: the program's packed relative
# relocations need a loader that knows them (the version GLIBC_ABI_DT_RELR),
# which dpkg-shlibdeps does not see, as no symbol carries that version; its
# figure beside this one would name libc6 twice. A sanitizer or fuzz build
# loads its runtime's libraries as well: there dpkg-shlibdeps names them.
if(KOBAL_SANITIZE OR KOBAL_FUZZ)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.36)")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};kobal;Unspecified;/;${CMAKE_BINARY_DIR};kobal;deb;/")

# Built-Using: the source packages of the runtime libraries linked in
# statically, as dpkg knows them on the build machine.
set(KOBAL_BUILT_USING "")
find_program(KOBAL_DPKG_QUERY dpkg-query)
if(KOBAL_DPKG_QUERY AND NOT KOBAL_SANITIZE AND NOT KOBAL_FUZZ)
  set(sources "")
  foreach(library libstdc++.a libgcc.a libgcc_eh.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REAL_PATH "${path}" path)
    execute_process(COMMAND ${KOBAL_DPKG_QUERY} -S "${path}"
      OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
      message(WARNING "${path}, linked into kobal, belongs to no package: the Debian package has no Built-Using for it")
      continue()
    endif()
    string(REGEX REPLACE ":.*" "" owner "${owner}")
    execute_process(COMMAND ${KOBAL_DPKG_QUERY} -W "-f=\${source:Package} (= \${source:Version})" ${owner}
      OUTPUT_VARIABLE source OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND sources "${source}")
  endforeach()
  list(REMOVE_DUPLICATES sources)
  list(JOIN sources ", " KOBAL_BUILT_USING)
endif()

# cpack reads this file when it runs: the Built-Using field and the time of
# every file in the package, the release's, so that one source gives the
# same package, whether git is there or not.
configure_file(packaging/debian/cpack-options.cmake.in ${CMAKE_BINARY_DIR}/cpack-options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack-options.cmake)
include(CPack)
