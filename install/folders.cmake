# Run by `cmake --install` (and cpack): the folders an install makes get 0755 whatever the
# installer's umask. CMake makes the folders above what it installs with mkdir, whose mode the
# umask narrows (0700 under 0077; CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS can only narrow it
# further), so fr_folders_before notes which folders on the way to the destinations
# (FR_DESTINATIONS, under the prefix) are not there yet, and fr_folders_after gives those 0755.
# Folders that were there before keep their modes. Under DESTDIR, a staging folder such as the
# package's, every folder below DESTDIR is the install's own.

# fr_folder_path(VAR PATH): PATH normalized, without a trailing slash.
function(fr_folder_path var path)
    cmake_path(SET path NORMALIZE "${path}")
    string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
    set(${var} "${path}" PARENT_SCOPE)
endfunction()

function(fr_folders_before)
    set(made)
    set(destdir)
    if(NOT "$ENV{DESTDIR}" STREQUAL "")
        fr_folder_path(destdir "$ENV{DESTDIR}")
    endif()
    foreach(destination ${FR_DESTINATIONS})
        fr_folder_path(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${destination}")
        # Up from the destination, as far as DESTDIR or a folder that is there. (IS_DIRECTORY,
        # not EXISTS: that asks for leave to read, which a folder one may only pass through,
        # such as a 0711 one above the prefix, does not give.)
        while(NOT folder STREQUAL "/" AND NOT folder STREQUAL "" AND NOT folder STREQUAL destdir)
            if(NOT destdir AND IS_DIRECTORY "${folder}")
                break()
            endif()
            list(APPEND made "${folder}")
            cmake_path(GET folder PARENT_PATH folder)
        endwhile()
    endforeach()
    list(REMOVE_DUPLICATES made)
    set_property(GLOBAL PROPERTY FR_FOLDERS_MADE "${made}")
endfunction()

function(fr_folders_after)
    get_property(made GLOBAL PROPERTY FR_FOLDERS_MADE)
    foreach(folder ${made})
        if(IS_DIRECTORY "${folder}")
            file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                 WORLD_READ WORLD_EXECUTE)
        endif()
    endforeach()
endfunction()
