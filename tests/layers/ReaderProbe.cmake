# Every read of a user's file goes through one reader of its kind: FFmpeg opens a file by its
# name only in the readers (the splitters read through the File Source and open no name at
# all), and a libvips loader opens a file only in the photo reader. Scans the product's sources
# (not the tests, benchmarks or fuzz targets) and fails, naming each place, where another file
# does either. With PROBE_PATH and PROBE_TEXT, the text is read as if it stood at the end of that
# file, so that a case can show the scan catching a call, or letting one pass, in a given place.
# EXPECT is "passes" or "fails"; WHY, when given, must be in the failure's message.
# Run with cmake -P.
cmake_minimum_required(VERSION 3.25)
set(readers platform/media/FileSplitter.cpp pixkit/ZQMediaBasic.cpp)
set(photo_readers pixkit/PictureFile.cpp pixkit/BmpReader.cpp)
set(not_product tests bench fuzz cmake debian packaging resources scripts tmp)

file(GLOB tops RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(files "")
foreach(top ${tops})
    if(NOT IS_DIRECTORY ${SOURCE_DIR}/${top} OR top IN_LIST not_product OR top MATCHES "^(build|\\.)")
        continue()
    endif()
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${top}/*.cpp
        ${SOURCE_DIR}/${top}/*.cc ${SOURCE_DIR}/${top}/*.c ${SOURCE_DIR}/${top}/*.h)
    list(APPEND files ${found})
endforeach()
if(DEFINED PROBE_PATH AND NOT PROBE_PATH IN_LIST files)
    list(APPEND files ${PROBE_PATH})
endif()

# An FFmpeg open whose second argument (the name) is anything but a null pointer; a libvips
# loader that takes a file name: new_from_file, a format's load, thumbnail of a file.
set(ffmpeg_open "avformat_open_input[ \t\r\n]*\\([^,;]*,[ \t\r\n]*([^,;]*),")
set(vips_open
    "(new_from_file|(^|[^A-Za-z0-9_]|vips_)[a-z0-9]+load|(vips_|VImage::)thumbnail)[ \t\r\n]*\\(")
set(found_places "")
foreach(file ${files})
    set(text "")
    if(EXISTS ${SOURCE_DIR}/${file})
        file(READ ${SOURCE_DIR}/${file} text)
    endif()
    if(DEFINED PROBE_PATH AND file STREQUAL PROBE_PATH)
        string(APPEND text "\n${PROBE_TEXT}\n")
    endif()
    # What comments and strings say is no call.
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    string(REGEX REPLACE "\"([^\"\\\\\n]|\\\\.)*\"" "\"\"" text "${text}")
    if(NOT file IN_LIST readers)
        string(REGEX MATCHALL "${ffmpeg_open}" calls "${text}")
        foreach(call ${calls})
            string(REGEX REPLACE "${ffmpeg_open}" "\\1" name "${call}")
            string(STRIP "${name}" name)
            if(NOT name MATCHES "^(nullptr|NULL|0)$")
                list(APPEND found_places "${file}: avformat_open_input on a file name (${name})")
            endif()
        endforeach()
    endif()
    if(NOT file IN_LIST photo_readers)
        string(REGEX MATCHALL "${vips_open}" calls "${text}")
        foreach(call ${calls})
            string(REGEX REPLACE "^[^A-Za-z0-9_]" "" call "${call}")
            list(APPEND found_places "${file}: libvips opens a file (${call}")
        endforeach()
    endif()
endforeach()

list(LENGTH files count)
if(found_places)
    string(REPLACE ";" "\n  " places "${found_places}")
    set(message "a user's file is opened outside its reader:\n  ${places}")
endif()
if(EXPECT STREQUAL "passes" AND found_places)
    message(FATAL_ERROR "${message}")
elseif(EXPECT STREQUAL "fails" AND NOT found_places)
    message(FATAL_ERROR "no file of ${count} opens a user's file outside its reader, though one should")
elseif(EXPECT STREQUAL "fails" AND DEFINED WHY AND NOT message MATCHES "${WHY}")
    message(FATAL_ERROR "failed, but not with \"${WHY}\":\n${message}")
endif()
message(STATUS "${EXPECT} as expected over ${count} files: ${message}")
