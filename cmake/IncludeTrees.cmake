# Layers the build enforces. Each library publishes its headers in an include tree of its own in
# the build folder, under the paths they have in the source tree ("platform/base/PathText.h"),
# and no target has the source folder as an include root: a file finds the headers of what its
# target links and no others, so one that includes across a layer its target does not link does
# not compile. A published header forwards to its source.
set(OSTREL_INCLUDE_TREES ${CMAKE_BINARY_DIR}/include-trees)

# ostrel_publish_headers(<target> <PUBLIC|INTERFACE> <header>...): headers given by absolute path
# inside the source folder.
function(ostrel_publish_headers target scope)
    set(root ${OSTREL_INCLUDE_TREES}/${target})
    set(published)
    foreach(header ${ARGN})
        file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${header})
        file(CONFIGURE OUTPUT ${root}/${relative}
            CONTENT "#include \"${CMAKE_SOURCE_DIR}/${relative}\"\n" @ONLY)
        list(APPEND published ${root}/${relative})
    endforeach()
    # A header that was removed or moved to another library leaves no way in behind.
    file(GLOB_RECURSE present ${root}/*)
    foreach(file ${present})
        if(NOT file IN_LIST published)
            file(REMOVE ${file})
        endif()
    endforeach()
    target_include_directories(${target} ${scope} ${root})
endfunction()

# ostrel_core_part(<folder> [EXCLUDE <regex>] [HEADERS_USE <target>...] [USES <target>...]
#                  [DIALOG_MEMBERS <file>... DIALOG_USES <target>...]): one folder of the module's
# own code. Its headers, as ostrel_<folder>_headers, bring what they include (HEADERS_USE); its
# sources, the object library ostrel_<folder> that the module's archive gathers, see only their
# own folder's headers and what they declare (USES). The options dialog's operations are members
# of its class defined in the folders of their steps (photo resize in photo/, the hand-off in
# mail/): those files alone (DIALOG_MEMBERS) are built apart, as ostrel_<folder>_dialog, and see
# the dialog's headers as well (DIALOG_USES); the other files of the folder do not, so the only
# way back up to the dialog is through its own members.
function(ostrel_core_part folder)
    cmake_parse_arguments(P "" "EXCLUDE" "HEADERS_USE;USES;DIALOG_MEMBERS;DIALOG_USES" ${ARGN})
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(P_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${P_EXCLUDE}")
    endif()
    set(members)
    foreach(member ${P_DIALOG_MEMBERS})
        list(APPEND members ${CMAKE_CURRENT_SOURCE_DIR}/${member})
    endforeach()
    list(REMOVE_ITEM sources ${members})
    add_library(ostrel_${folder}_headers INTERFACE)
    ostrel_publish_headers(ostrel_${folder}_headers INTERFACE ${headers})
    target_link_libraries(ostrel_${folder}_headers INTERFACE ${P_HEADERS_USE})
    set(objects ostrel_${folder})
    add_library(ostrel_${folder} OBJECT ${sources})
    target_link_libraries(ostrel_${folder} PRIVATE ostrel_${folder}_headers ${P_USES})
    if(members)
        add_library(ostrel_${folder}_dialog OBJECT ${members})
        target_link_libraries(ostrel_${folder}_dialog PRIVATE ostrel_${folder}_headers ${P_USES}
            ${P_DIALOG_USES})
        list(APPEND objects ostrel_${folder}_dialog)
    endif()
    foreach(library ${objects})
        # The module's code talks to the engine, never to FFmpeg, and to pixkit, never to exiv2.
        ostrel_seal_ffmpeg(${library})
        ostrel_seal_exiv2(${library})
        set_property(GLOBAL APPEND PROPERTY OSTREL_CORE_OBJECTS ${library})
    endforeach()
endfunction()
