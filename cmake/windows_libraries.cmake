# The libraries the Windows program links statically, as the Linux program loads Debian's builds
# of them: SQLite and libxlsxwriter compiled here with MinGW-w64 from Debian's own source
# packages (the versions the Linux build uses, unpacked and checked by tools/setup.sh into its
# cache), zlib from Debian's MinGW build of it. Nothing is downloaded here.
set(KADMAR_SOURCES "" CACHE PATH
  "Debian's unpacked source packages of SQLite and libxlsxwriter (tools/setup.sh fetches them)")
if(NOT KADMAR_SOURCES)
  if(DEFINED ENV{KADMAR_SOURCES})
    set(KADMAR_SOURCES $ENV{KADMAR_SOURCES})
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(KADMAR_SOURCES $ENV{XDG_CACHE_HOME}/kadmar/debian-sources)
  else()
    set(KADMAR_SOURCES $ENV{HOME}/.cache/kadmar/debian-sources)
  endif()
endif()
foreach(pkg sqlite3 libxlsxwriter)
  if(NOT EXISTS ${KADMAR_SOURCES}/${pkg}/.kadmar-version)
    message(FATAL_ERROR "The Windows program is built with Debian's source package ${pkg}, which "
      "is not in ${KADMAR_SOURCES}/${pkg}: run tools/setup.sh windows (or package, or test) "
      "to fetch it, or set KADMAR_SOURCES to where it is unpacked")
  endif()
  file(READ ${KADMAR_SOURCES}/${pkg}/.kadmar-version version)
  string(STRIP "${version}" version)
  set(KADMAR_${pkg}_VERSION ${version})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${KADMAR_SOURCES}/${pkg}/.kadmar-version)
endforeach()
enable_language(C)

# SQLite's one-file source is made from its tree by its own tools (tclsh and a host compiler),
# at build time in the build tree.
find_program(KADMAR_TCLSH NAMES tclsh tclsh8.6 REQUIRED)
find_program(KADMAR_HOST_MAKE NAMES make gmake REQUIRED)
set(sqlite_src ${KADMAR_SOURCES}/sqlite3)
set(sqlite_out ${CMAKE_BINARY_DIR}/sqlite3)
add_custom_command(OUTPUT ${sqlite_out}/sqlite3.c ${sqlite_out}/sqlite3.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${sqlite_out}
  COMMAND sh -c "cd \"$1\" && env -u CC -u CFLAGS -u CPPFLAGS -u LDFLAGS TCLSH_CMD=\"$3\" \
    sh \"$2/configure\" --disable-tcl --disable-readline >configure.log 2>&1 && \
    \"$4\" sqlite3.c >make.log 2>&1 || { cat configure.log make.log >&2; exit 1; }" sh
    ${sqlite_out} ${sqlite_src} ${KADMAR_TCLSH} ${KADMAR_HOST_MAKE}
  DEPENDS ${sqlite_src}/.kadmar-version
  COMMENT "Making SQLite's one-file source from Debian's sqlite3 ${KADMAR_sqlite3_VERSION}"
  VERBATIM)
add_library(kadmar_sqlite3 STATIC ${sqlite_out}/sqlite3.c)
target_include_directories(kadmar_sqlite3 SYSTEM PUBLIC ${sqlite_out})
# Debian's options for its libsqlite3 (debian/rules), less the loading of extensions (the
# program loads none, and a DLL from a share is not to be loaded by a statement) and less names
# read as URIs: the name typed is always a file's.
target_compile_definitions(kadmar_sqlite3 PRIVATE SQLITE_SECURE_DELETE
  SQLITE_ENABLE_COLUMN_METADATA SQLITE_ENABLE_FTS3 SQLITE_ENABLE_FTS3_PARENTHESIS
  SQLITE_ENABLE_RTREE=1 SQLITE_SOUNDEX=1 SQLITE_ENABLE_UNLOCK_NOTIFY SQLITE_OMIT_LOOKASIDE=1
  SQLITE_ENABLE_DBSTAT_VTAB SQLITE_ALLOW_ROWID_IN_VIEW SQLITE_ENABLE_JSON1
  SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_THREADSAFE=1 SQLITE_MAX_SCHEMA_RETRY=25
  SQLITE_ENABLE_PREUPDATE_HOOK SQLITE_ENABLE_SESSION SQLITE_ENABLE_STMTVTAB
  SQLITE_MAX_VARIABLE_NUMBER=250000 SQLITE_OMIT_LOAD_EXTENSION SQLITE_WIN32_NO_ANSI)
target_compile_options(kadmar_sqlite3 PRIVATE -w -fno-strict-aliasing)

# libxlsxwriter as its own CMake file builds it, with its bundled minizip and MD5 (Debian's
# build takes the system's minizip and OpenSSL's MD5, which have no MinGW build in Debian; MD5
# only tells images apart, which the program's workbook has none of).
set(xlsx_src ${KADMAR_SOURCES}/libxlsxwriter)
file(GLOB xlsx_sources ${xlsx_src}/src/*.c)
add_library(kadmar_xlsxwriter STATIC ${xlsx_sources} ${xlsx_src}/third_party/minizip/ioapi.c
  ${xlsx_src}/third_party/minizip/zip.c ${xlsx_src}/third_party/tmpfileplus/tmpfileplus.c
  ${xlsx_src}/third_party/md5/md5.c)
target_include_directories(kadmar_xlsxwriter SYSTEM PUBLIC ${xlsx_src}/include)
# C99 printf for numbers, as glibc writes them on Linux.
target_compile_definitions(kadmar_xlsxwriter PRIVATE NOCRYPT NOUNCRYPT __USE_MINGW_ANSI_STDIO=1)
target_compile_options(kadmar_xlsxwriter PRIVATE -w)
find_library(KADMAR_MINGW_ZLIB NAMES libz.a REQUIRED)
target_link_libraries(kadmar_xlsxwriter PUBLIC ${KADMAR_MINGW_ZLIB})

# The licence notices that go into the zip beside the program (NAME=FILE): Debian's copyright
# file of each, which covers what libxlsxwriter bundles (minizip, MD5, tmpfileplus).
set(KADMAR_WINDOWS_NOTICES
  sqlite3=${sqlite_src}/debian/copyright
  libxlsxwriter=${xlsx_src}/debian/copyright
  zlib=/usr/share/doc/libz-mingw-w64-dev/copyright)
