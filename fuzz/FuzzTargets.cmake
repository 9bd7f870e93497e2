# The bodies of the fuzz targets (one fuzzOne per reader) as one library. The libFuzzer
# executables in this folder and the regression test in tests/fuzz both link it, so a kept
# crasher replays through exactly the code that found it.
set(TESSALY_FUZZ_TARGET_NAMES rtf dib ini bmp jpeg pinyin)

if(NOT TARGET tessaly_fuzz_targets)
  set(sources ${CMAKE_CURRENT_LIST_DIR}/FuzzTarget.h ${CMAKE_CURRENT_LIST_DIR}/ByteReader.h)
  foreach(name ${TESSALY_FUZZ_TARGET_NAMES})
    list(APPEND sources ${CMAKE_CURRENT_LIST_DIR}/fuzz_${name}.cpp)
  endforeach()
  add_library(tessaly_fuzz_targets STATIC ${sources})
  target_include_directories(tessaly_fuzz_targets PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tessaly_fuzz_targets
    PUBLIC Qt6::Gui tessaly_platform_base tessaly_platform_text tessaly_platform_profile
           tessaly_platform_richtext tessaly_platform_jpeg tessaly_platform_video tessaly_pinyin
    PRIVATE tessaly_warnings tessaly_strict)
endif()
