# Runs inside cpack on the staged package tree, before the archive is made: the
# programs without the compiler's comment and note sections (as Debian strips its
# own), the manual pages compressed as Debian keeps them, and the changelog beside
# the copyright notice. gzip -n leaves out the name and time, so the same sources give
# the same bytes.
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(GLOB programs ${root}/bin/*)
foreach(program ${programs})
  execute_process(COMMAND ${CPACK_PERPCAL_STRIP} --remove-section=.comment
    --remove-section=.note --strip-unneeded ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(GLOB_RECURSE pages ${root}/share/man/*)
foreach(page ${pages})
  if(NOT page MATCHES "\\.gz$")
    execute_process(COMMAND gzip -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
set(changelog ${root}/${CPACK_PERPCAL_DOCDIR}/changelog)
file(COPY_FILE ${CPACK_PERPCAL_CHANGELOG} ${changelog})
# 0644 whatever the umask the sources were unpacked with.
file(CHMOD ${changelog} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(COMMAND gzip -9nf ${changelog} COMMAND_ERROR_IS_FATAL ANY)
