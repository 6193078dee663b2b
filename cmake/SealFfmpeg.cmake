# FFmpeg stays inside platform/media. A target sealed here finds, ahead of the real FFmpeg
# headers, one of the same name for each of them that stops the build: a file of the system's
# own code that includes a libav header, itself or through an engine header, does not compile.
find_path(OSTREL_FFMPEG_INCLUDE_DIR libavcodec/avcodec.h HINTS ${FFMPEG_INCLUDE_DIRS})
if(NOT OSTREL_FFMPEG_INCLUDE_DIR)
    message(FATAL_ERROR "FFmpeg headers not found")
endif()
set(OSTREL_FFMPEG_SEAL_DIR ${CMAKE_BINARY_DIR}/ffmpeg-sealed)
file(GLOB_RECURSE ostrel_ffmpeg_headers RELATIVE ${OSTREL_FFMPEG_INCLUDE_DIR}
    ${OSTREL_FFMPEG_INCLUDE_DIR}/libav*/*.h ${OSTREL_FFMPEG_INCLUDE_DIR}/libsw*/*.h
    ${OSTREL_FFMPEG_INCLUDE_DIR}/libpostproc/*.h)
foreach(header ${ostrel_ffmpeg_headers})
    file(CONFIGURE OUTPUT ${OSTREL_FFMPEG_SEAL_DIR}/${header} CONTENT
        "#error \"FFmpeg stays inside platform/media: use its factories (AviFilters.h, Compressor.h), not <${header}>\"\n")
endforeach()

function(ostrel_seal_ffmpeg target)
    target_include_directories(${target} BEFORE PRIVATE ${OSTREL_FFMPEG_SEAL_DIR})
endfunction()
