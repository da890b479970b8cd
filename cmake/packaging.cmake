# What a release carries beyond the two programs: the version and date that the
# manual pages and --version show, the bash completion, the copyright notice, and
# the Debian package that `make deb` builds with CPack. Included from the top
# CMakeLists.txt after its options and before any target, so that every target
# sees the version.
include(GNUInstallDirs)

# The version is the project's; the date is SOURCE_DATE_EPOCH when set (a
# reproducible build), otherwise the last commit's, otherwise today.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE commit_epoch
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_status)
    if(git_status EQUAL 0 AND commit_epoch MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} ${commit_epoch})
      set(perpcal_epoch_from_git ON)
    endif()
  endif()
endif()
string(TIMESTAMP PERPCAL_RELEASE_DATE "%Y-%m-%d" UTC)
# The Debian changelog's RFC 5322 date.
string(TIMESTAMP PERPCAL_RELEASE_STAMP "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(perpcal_epoch_from_git)
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
add_compile_definitions(PERPCAL_VERSION="${PROJECT_VERSION}")

# Installed directories are 0755 whatever the umask of the one who builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(FILES ${CMAKE_SOURCE_DIR}/completion/perpcal-notes
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. Its pre-build step compresses the manual pages and adds the
# changelog in the staging tree, so that `make install` keeps plain pages.
set(PERPCAL_MAINTAINER "perpcal developers <perpcal@example.org>" CACHE STRING
  "The Debian package's Maintainer field")
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in
  ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME perpcal)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PERPCAL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen perpetual calendar with day notes")
set(CPACK_PACKAGE_DESCRIPTION
  "A perpetual calendar for an 80x25 terminal, driven from the keyboard: any year\n"
  "from 1985 to 2985 half a year per page or one month per page, with notes for\n"
  "any day kept in two small files in the current directory.\n"
  "perpcal-notes lists, searches, exports and checks those notes from the shell.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PERPCAL_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog)
set(CPACK_PERPCAL_STRIP ${CMAKE_STRIP})
set(CPACK_PERPCAL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb_staging.cmake)
include(CPack)

# The release from outside: the package built, unpacked and run; the completion
# driven as bash drives it; a build by a user who has only the build packages.
if(PERPCAL_TESTS)
  enable_testing()
  set(packaging_tests ${CMAKE_SOURCE_DIR}/tests/packaging)
  add_test(NAME packaging.deb COMMAND bash ${packaging_tests}/deb_test.sh)
  add_test(NAME packaging.completion COMMAND bash ${packaging_tests}/completion_test.sh)
  add_test(NAME packaging.build_only COMMAND bash ${packaging_tests}/build_only_test.sh)
  set_tests_properties(packaging.deb packaging.completion packaging.build_only PROPERTIES
    ENVIRONMENT "PERPCAL_SOURCE_DIR=${CMAKE_SOURCE_DIR};PERPCAL_VERSION=${PROJECT_VERSION};\
PERPCAL_DEB_BUILD=${CMAKE_BINARY_DIR}/deb;PERPCAL_NOTES_BIN=$<TARGET_FILE:perpcal-notes>;\
ASAN_OPTIONS=detect_leaks=0"
    TIMEOUT 600 LABELS packaging)
endif()
