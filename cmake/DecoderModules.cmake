# The decoder modules (Linux): each links one picture library and is loaded by the program at the
# first file of its format. A program finds them at one path relative to its own file (from bin/
# to <libdir>/quorbel/), in the build tree as installed. They are built into <libdir>/quorbel/ at
# the top of the build tree, which programs one folder down (app/, bench/, fuzz/) reach by that
# path; for each folder of programs at another depth (tests/ui/, tests/pictures/) a link at that path leads to the
# modules' folder.
include(GNUInstallDirs)

# quorbel_decoder_module(TARGET FILE_NAME CALLER PATH_DEFINE SOURCES ... LIBRARIES ...)
# Builds TARGET as FILE_NAME.so from SOURCES with LIBRARIES, installs it, and builds CALLER (the
# quorbel_pictures source that loads it) with PATH_DEFINE set to the module's path from bin/.
function(quorbel_decoder_module target file_name caller path_define)
    cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "SOURCES;LIBRARIES")
    set(dir ${CMAKE_INSTALL_LIBDIR}/quorbel)
    # The limits are compiled in: the module's copy binds to itself, not to the program's.
    add_library(${target} MODULE ${arg_SOURCES} PictureLimits.cpp PictureLimits.h)
    target_link_libraries(${target} PRIVATE Qt6::Gui ${arg_LIBRARIES})
    # The headers by their paths from the top (the limits); nothing of the program is linked.
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        OUTPUT_NAME ${file_name}
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${dir}
        # The entry alone is seen from outside.
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    quorbel_warnings(${target})
    install(TARGETS ${target} LIBRARY DESTINATION ${dir}
            PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(RELATIVE_PATH from_bin_dir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/quorbel)
    set_property(GLOBAL PROPERTY QUORBEL_MODULES_FROM_BIN ${from_bin_dir})
    set_property(GLOBAL PROPERTY QUORBEL_MODULES_DIR ${CMAKE_BINARY_DIR}/${dir})
    target_sources(quorbel_pictures PRIVATE ${caller})
    set_source_files_properties(${caller} PROPERTIES
        COMPILE_DEFINITIONS ${path_define}="${from_bin_dir}/${file_name}.so")
    # Whatever links the loaders gets the module built with it.
    add_dependencies(quorbel_pictures ${target})
endfunction()

function(quorbel_decoder_modules_for_every_program)
    get_property(from_bin_dir GLOBAL PROPERTY QUORBEL_MODULES_FROM_BIN)
    get_property(module_dir GLOBAL PROPERTY QUORBEL_MODULES_DIR)
    set(folders ${CMAKE_SOURCE_DIR})
    set(program_dirs)
    while(folders)
        list(POP_FRONT folders folder)
        get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${subfolders})
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target ${targets})
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "EXECUTABLE")
                get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
                if(NOT dir)
                    get_target_property(dir ${target} BINARY_DIR)
                endif()
                list(APPEND program_dirs ${dir})
            endif()
        endforeach()
    endwhile()
    list(REMOVE_DUPLICATES program_dirs)
    foreach(dir ${program_dirs})
        cmake_path(ABSOLUTE_PATH from_bin_dir BASE_DIRECTORY ${dir} NORMALIZE
                   OUTPUT_VARIABLE seen)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${seen} NORMALIZE inside)
        if(seen STREQUAL module_dir OR NOT inside OR EXISTS ${seen})
            continue()
        endif()
        cmake_path(GET seen PARENT_PATH parent)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${module_dir} ${seen} SYMBOLIC)
    endforeach()
endfunction()
