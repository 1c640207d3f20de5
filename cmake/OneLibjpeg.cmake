# A static Qt links its JPEG plug-in into every program, with a libjpeg of its own under the same
# symbol names as ours: the two would mix (its pictures come out grey). The program reads JPEG
# files with its own loader and needs no plug-in for them.
function(quorbel_one_libjpeg target)
    get_target_property(qt_core_type Qt6::Core TYPE)
    if(qt_core_type STREQUAL "STATIC_LIBRARY")
        qt_import_plugins(${target} EXCLUDE Qt6::QJpegPlugin)
    endif()
endfunction()
