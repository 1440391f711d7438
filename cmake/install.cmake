# What `cmake --install` puts where, and the package CPack makes of it:
#   Linux    kadmar_<version>_amd64.deb: the program, manual page, bash completion, the
#            scheduled import's service, timer and command;
#            kadmar-window_<version>_amd64.deb: the window module, menu entry, icons, AppStream
#            data (each with copyright and changelog)
#   Windows  kadmar-<version>-win32.zip: kadmar.exe and README.txt, side by side, and the notices
#            of the libraries linked into kadmar.exe in licences/
# package.sh builds both; nothing here is needed for an ordinary build.
set(KADMAR_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(KADMAR_VENDOR "The Ka_dmar developers")
# The .invalid domain says that the project has no mail address yet.
set(KADMAR_MAINTAINER "${KADMAR_VENDOR} <kadmar@kadmar.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME kadmar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${KADMAR_VENDOR})
set(CPACK_PACKAGE_CONTACT ${KADMAR_MAINTAINER})
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  install(TARGETS kadmar RUNTIME DESTINATION .)
  # Notepad reads UTF-8 without a byte order mark as the ANSI code page, so the Cyrillic
  # captions in README.txt need one; Windows line ends for every editor.
  file(READ ${KADMAR_PACKAGING}/README-windows.txt.in readme)
  string(ASCII 239 187 191 bom)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/README.txt CONTENT "${bom}${readme}"
    @ONLY NEWLINE_STYLE CRLF)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${KADMAR_PACKAGING}/README-windows.txt.in)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION .)
  # The notices of the libraries linked into kadmar.exe, as Debian ships them, with CR LF.
  foreach(notice IN LISTS KADMAR_WINDOWS_NOTICES)
    string(REGEX MATCH "^[^=]+" name "${notice}")
    string(REGEX REPLACE "^[^=]+=" "" from "${notice}")
    file(READ ${from} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${CMAKE_BINARY_DIR}/packaging/licences/${name}.txt "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${from})
    install(FILES ${CMAKE_BINARY_DIR}/packaging/licences/${name}.txt DESTINATION licences)
  endforeach()

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kadmar-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  include(CPack)
  return()
endif()

# Two packages, as Debian splits a program from its desktop part, so that a server that only
# runs --batch or --read (a file server reading the inventory, a logon script on a headless
# machine) takes the program without Qt, X or fonts:
#   program  kadmar: the program, its manual page and bash completion
#   window   kadmar-window: the window module, the menu entry, icons and AppStream data
# Each has its own copyright and changelog, as every Debian package must.
set(datadir ${CMAKE_INSTALL_DATADIR})

install(TARGETS kadmar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)

# The modules, where the program looks for them (KADMAR_MODULE_DIR, set beside the targets). A
# module target is installed by naming it in KADMAR_MODULES.
set(KADMAR_MODULES kadmar-window)
foreach(module IN LISTS KADMAR_MODULES)
  install(TARGETS ${module} LIBRARY DESTINATION ${KADMAR_MODULE_DIR} COMPONENT window)
endforeach()

install(FILES ${KADMAR_PACKAGING}/kadmar.desktop DESTINATION ${datadir}/applications
  COMPONENT window)
install(FILES ${KADMAR_PACKAGING}/org.kadmar.kadmar.metainfo.xml DESTINATION ${datadir}/metainfo
  COMPONENT window)
install(FILES ${KADMAR_PACKAGING}/kadmar-window.lintian-overrides
  DESTINATION ${datadir}/lintian/overrides RENAME kadmar-window COMPONENT window)
foreach(size 16 32 48 256)
  install(FILES ${KADMAR_PACKAGING}/icons/kadmar-${size}.png
    DESTINATION ${datadir}/icons/hicolor/${size}x${size}/apps RENAME kadmar.png COMPONENT window)
endforeach()
# The facts' boot-time root step, off until an administrator enables it: no package script
# enables or starts it.
install(FILES ${KADMAR_PACKAGING}/kadmar-facts.service DESTINATION lib/systemd/system
  COMPONENT program)
# The scheduled import: its service and daily timer (off until an administrator enables it) and
# the command they run.
install(FILES ${KADMAR_PACKAGING}/kadmar-import.service ${KADMAR_PACKAGING}/kadmar-import.timer
  DESTINATION lib/systemd/system COMPONENT program)
install(PROGRAMS ${KADMAR_PACKAGING}/kadmar-import DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kadmar
  COMPONENT program)
install(FILES ${KADMAR_BASH_COMPLETION}
  DESTINATION ${datadir}/bash-completion/completions RENAME kadmar COMPONENT program)
install(FILES ${KADMAR_ZSH_COMPLETION} DESTINATION ${datadir}/zsh/vendor-completions
  COMPONENT program)

# Debian wants documentation compressed, without a time stamp in the gzip header.
set(gen ${CMAKE_BINARY_DIR}/packaging)
add_custom_command(OUTPUT ${gen}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}
  COMMAND gzip -9n -c ${KADMAR_PACKAGING}/changelog > ${gen}/changelog.gz
  DEPENDS ${KADMAR_PACKAGING}/changelog VERBATIM)
set(package_files ${gen}/changelog.gz)
foreach(component_package program:kadmar window:kadmar-window)
  string(REPLACE ":" ";" pair ${component_package})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${KADMAR_PACKAGING}/copyright ${gen}/changelog.gz
    DESTINATION ${datadir}/doc/${package} COMPONENT ${component})
endforeach()

# The manual page in English and in Russian (make_manual.sh): the program's own --help in that
# locale, with the sections of kadmar.h2m or kadmar.ru.h2m around it. Not in sanitizer builds,
# which are never installed and whose program help2man would run.
find_program(KADMAR_HELP2MAN help2man)
if(KADMAR_HELP2MAN AND NOT KADMAR_SANITIZE)
  foreach(page "C.UTF-8|kadmar.h2m|man1" "ru_RU.UTF-8|kadmar.ru.h2m|ru/man1")
    string(REPLACE "|" ";" page "${page}")
    list(GET page 0 locale)
    list(GET page 1 include)
    list(GET page 2 dir)
    add_custom_command(OUTPUT ${gen}/${dir}/kadmar.1.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}/${dir}
      COMMAND sh ${KADMAR_PACKAGING}/make_manual.sh ${locale} ${KADMAR_PACKAGING}/${include}
              $<TARGET_FILE:kadmar> ${gen}/${dir}/kadmar.1.gz
      DEPENDS kadmar ${KADMAR_PACKAGING}/${include} ${KADMAR_PACKAGING}/make_manual.sh VERBATIM)
    list(APPEND package_files ${gen}/${dir}/kadmar.1.gz)
    install(FILES ${gen}/${dir}/kadmar.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${dir}
      COMPONENT program)
  endforeach()
else()
  message(STATUS "No manual page: help2man is missing or this is a sanitizer build")
endif()
add_custom_target(kadmar_package_files ALL DEPENDS ${package_files})

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program window)
# package.sh configures with the prefix /usr, where a Debian package installs.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KADMAR_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(about_report "A small utility for office administrators. It appends a report to
Informations.txt in a chosen folder: an organization's details (name,
taxpayer number, registration reason code, telephone, address), one line
per drive, the computer's name, regional settings, screen, operating
system, processor, memory and local address, and optionally the hosts of a
subnet that answer a ping and the default printer's fonts. The file is
Windows-1251 with CR LF line ends, as the program's Windows version writes
it, so that reports from many machines can share one file.")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME kadmar)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
  "inventory report of an organization and its computer in a text file
${about_report}
.
This package holds the program: the report without a window (--batch),
for logon scripts, and the reader that turns a shared Informations.txt into
JSON Lines or CSV (--read), with a daily import into a store, its page and
a mailed digest (kadmar-import.timer, off until enabled). The window is in
kadmar-window.")
# The library scan sees what every run maps (the C and C++ runtimes). libblkid, loaded by name
# where udev does not name a drive's volume, belongs to every report: a dependency by hand.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libblkid1")
# What a batch feature loads by name only when asked is recommended by hand, since no scan can
# see it: the CUPS client for --fonts, SQLite and libpq for --into, libxlsxwriter for xlsx, the X
# client for the screen line where a display is named, the system ping as the scan's last resort,
# the IEEE register that --names reads the MAC makers from.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS
  "libcups2, libsqlite3-0, libpq5, libxlsxwriter4, libxcb1, libxcb-randr0, iputils-ping, bash-completion, ieee-data")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS "kadmar-window")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME kadmar-window)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_WINDOW_DESCRIPTION
  "inventory report of an organization and its computer - window
${about_report}
.
This package holds the window, with a Russian interface, its menu entry,
icons and AppStream data.")
# Qt's libraries come from the module's own needs; the X11 platform plugin that Qt loads by name
# shows the window. It does without, but looks and reads as meant with, an Arial-metric face
# and Qt's Russian texts; xdg-open opens the finished report.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "kadmar (= ${PROJECT_VERSION}), qt6-qpa-plugins")
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS "fonts-liberation, qt6-translations-l10n, xdg-utils")
include(CPack)
