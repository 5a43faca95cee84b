# Where `cmake --install` puts things (any --prefix; the program finds its data relative to
# itself), and the Debian packages that `cpack -G DEB` makes from the same rules. Everything
# belongs to one of two components: `tapir`, the programs with English, which runs alone, and
# `languages`, the other languages' files, the same on every architecture (`cmake --install
# --component tapir` installs the first alone).
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME tapir)

install(TARGETS tapir RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(TAPIR_PROGRAMS tapir)
if(TARGET tapir-language)
  install(TARGETS tapir-language RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND TAPIR_PROGRAMS tapir-language)
endif()
# A stripped installation (`cmake --install --strip`, and the package) also loses the compiler's
# notes (.comment, .note), which plain `strip` keeps, as Debian's own packages do.
foreach(program IN LISTS TAPIR_PROGRAMS)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
    COMMAND_ERROR_IS_FATAL ANY)
endif()")
endforeach()

# Every shipped language's files and color.ini, whichever languages there are: the build's data
# folder holds them ready to run (text files copied from data/, tables unpacked from its archive),
# beside CMake's own files for that folder, which stay behind. English and color.ini go with the
# programs, every other language with the languages.
install(DIRECTORY ${TAPIR_DATA_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tapir
  COMPONENT tapir
  FILES_MATCHING
  PATTERN "eng.*"
  PATTERN "color.ini"
  PATTERN "CMakeFiles" EXCLUDE)
install(DIRECTORY ${TAPIR_DATA_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tapir
  COMPONENT languages
  FILES_MATCHING
  PATTERN "*.alp"
  PATTERN "*.gl4"
  PATTERN "*.trn"
  PATTERN "*.lng"
  PATTERN "eng.*" EXCLUDE
  PATTERN "CMakeFiles" EXCLUDE)

# The manual pages, compressed as Debian ships them.
find_program(TAPIR_GZIP gzip REQUIRED)
set(TAPIR_MAN_PAGES tapir)
if(TARGET tapir-language)
  list(APPEND TAPIR_MAN_PAGES tapir-language)
endif()
set(TAPIR_COMPRESSED_MAN_PAGES)
foreach(page IN LISTS TAPIR_MAN_PAGES)
  set(compressed ${PROJECT_BINARY_DIR}/${page}.1.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND sh -c "\"$1\" -9 -n -c \"$2\" > \"$3\"" sh ${TAPIR_GZIP}
      ${PROJECT_SOURCE_DIR}/doc/${page}.1 ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/${page}.1
    COMMENT "Compressing the manual page ${page}(1)"
    VERBATIM)
  list(APPEND TAPIR_COMPRESSED_MAN_PAGES ${compressed})
endforeach()
add_custom_target(tapir_man_pages ALL DEPENDS ${TAPIR_COMPRESSED_MAN_PAGES})
install(FILES ${TAPIR_COMPRESSED_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package's history in Debian's changelog format, compressed as Debian ships it: the
# changelog.gz of a package that is its own upstream.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog TAPIR_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT TAPIR_CHANGELOG_TOP MATCHES "^tapir \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: its latest entry is not version ${PROJECT_VERSION}")
endif()
set(TAPIR_CHANGELOG ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${TAPIR_CHANGELOG}
  COMMAND sh -c "\"$1\" -9 -n -c \"$2\" > \"$3\"" sh ${TAPIR_GZIP}
    ${PROJECT_SOURCE_DIR}/packaging/changelog ${TAPIR_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(tapir_changelog ALL DEPENDS ${TAPIR_CHANGELOG})
# The README of the checkout tells how to build and test; the installed one how to use.
install(FILES ${PROJECT_SOURCE_DIR}/doc/README.installed.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
  RENAME README.md)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${TAPIR_CHANGELOG}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Each package has its own copyright file and changelog, as Debian asks.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${TAPIR_CHANGELOG}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tapir-languages COMPONENT languages)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tapir.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tapir)
if(TARGET tapir-language)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tapir-language.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tapir-language)
endif()

# cpack -G DEB: tapir_<version>_<arch>.deb, its Depends found by dpkg-shlibdeps, and
# tapir-languages_<version>_all.deb, which needs the program and is needed by none.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tapir languages)
set(CPACK_PACKAGE_NAME tapir)
set(CPACK_PACKAGE_VENDOR "the Tapir developers")
set(CPACK_PACKAGE_CONTACT "the Tapir developers <tapir@example.org>")
# Each package's description begins with its own synopsis (CPack would put a common summary,
# when one is set, in front of both).
set(CPACK_DEBIAN_TAPIR_PACKAGE_NAME tapir)
set(CPACK_DEBIAN_TAPIR_DESCRIPTION "touch-typing trainer for the terminal
Tapir drills touch typing on 80-character lines that it composes itself,
letter by letter, from a four-gram model of the chosen language, and makes
the letters just missed more likely in the next line. A panel shows the
speed, the unevenness of the rhythm and the errors; a keyboard picture
coloured by finger and a metronome help keep a steady, correct touch.
.
This package holds the trainer, the language builder and English; the
other languages are in tapir-languages.")
set(CPACK_DEBIAN_LANGUAGES_PACKAGE_NAME tapir-languages)
set(CPACK_DEBIAN_LANGUAGES_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_LANGUAGES_DESCRIPTION "languages for the Tapir touch-typing trainer
The alphabets, four-gram tables, panel labels and keyboard rows of every
language that Tapir ships besides English, each counted from texts that
Debian ships translated; tapir --list names them.")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tapir.example.org")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_TAPIR_PACKAGE_SHLIBDEPS ON)
# The tables are read by the program of the same version or a later one.
set(CPACK_DEBIAN_LANGUAGES_PACKAGE_DEPENDS "tapir (>= ${PROJECT_VERSION})")
# libasound is loaded at run time, when the first tone is due, so dpkg-shlibdeps cannot see it; without
# it Tapir runs the same, silently, hence a recommendation rather than a dependency. libsndfile
# is loaded only to record the session's sound (TAPIR_SOUND_FILE): a suggestion. A build without
# sound loads neither. SQLite is loaded only when the practice history is on: a recommendation.
# The other languages are recommended: English alone is a trainer already.
set(CPACK_DEBIAN_TAPIR_PACKAGE_RECOMMENDS "libsqlite3-0, tapir-languages")
if(TAPIR_SOUND)
  set(CPACK_DEBIAN_TAPIR_PACKAGE_RECOMMENDS "libasound2, libsqlite3-0, tapir-languages")
  set(CPACK_DEBIAN_TAPIR_PACKAGE_SUGGESTS "libsndfile1")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
