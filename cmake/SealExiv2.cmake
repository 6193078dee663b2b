# exiv2 stays inside the imaging library. A target sealed here finds, ahead of the real exiv2
# headers, one of the same name for each of them that stops the build.
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
find_path(OSTREL_EXIV2_INCLUDE_DIR exiv2/exiv2.hpp HINTS ${EXIV2_INCLUDE_DIRS})
if(NOT OSTREL_EXIV2_INCLUDE_DIR)
    message(FATAL_ERROR "exiv2 headers not found")
endif()
set(OSTREL_EXIV2_SEAL_DIR ${CMAKE_BINARY_DIR}/exiv2-sealed)
file(GLOB ostrel_exiv2_headers RELATIVE ${OSTREL_EXIV2_INCLUDE_DIR}
    ${OSTREL_EXIV2_INCLUDE_DIR}/exiv2/*.hpp ${OSTREL_EXIV2_INCLUDE_DIR}/exiv2/*.h)
foreach(header ${ostrel_exiv2_headers})
    file(CONFIGURE OUTPUT ${OSTREL_EXIV2_SEAL_DIR}/${header} CONTENT
        "#error \"exiv2 stays inside pixkit: use ZQPhotoBasic, not <${header}>\"\n")
endforeach()

function(ostrel_seal_exiv2 target)
    target_include_directories(${target} BEFORE PRIVATE ${OSTREL_EXIV2_SEAL_DIR})
endfunction()
