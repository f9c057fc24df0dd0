# The ray-tracer's parsers: its parameter file, scene file, palette files and
# particle readers. The ray-tracer's library has no VTK; only the sources the
# targets reach are compiled (of the renderer, the host pass, whose camera the
# booster's rotation uses), not the scene loop, the GPU path or the fonts.
# The list is the ray-tracer library's own, read from its folder (added
# here for that alone: none of its targets is built), less what no target
# reaches.
add_subdirectory(${QUARNO_ROOT}/RayTracer kaleiro_library EXCLUDE_FROM_ALL)
get_directory_property(QUARNO_FUZZ_KALEIRO_SOURCES DIRECTORY ${QUARNO_ROOT}/RayTracer
  DEFINITION QUARNO_KALEIRO_SOURCES)
if(NOT QUARNO_FUZZ_KALEIRO_SOURCES)
  message(FATAL_ERROR "RayTracer/CMakeLists.txt sets no QUARNO_KALEIRO_SOURCES")
endif()
list(REMOVE_ITEM QUARNO_FUZZ_KALEIRO_SOURCES
  support/font_data.cpp scene/scene_loop.cpp scene/timing_report.cpp)
list(TRANSFORM QUARNO_FUZZ_KALEIRO_SOURCES PREPEND ${QUARNO_ROOT}/RayTracer/)
add_library(quarno_fuzz_kaleiro STATIC ${QUARNO_FUZZ_KALEIRO_SOURCES})
target_include_directories(quarno_fuzz_kaleiro PUBLIC ${QUARNO_ROOT}/RayTracer)
# quarno_utils: the RAMSES header reader.
target_link_libraries(quarno_fuzz_kaleiro PUBLIC quarno_flags quarno_utils Threads::Threads)

quarno_add_fuzzer(kaleiro_paramfile        LIBS quarno_fuzz_kaleiro)
quarno_add_fuzzer(kaleiro_scene_file       LIBS quarno_fuzz_kaleiro)
quarno_add_fuzzer(kaleiro_palette          LIBS quarno_fuzz_kaleiro)
quarno_add_fuzzer(kaleiro_bin_reader       LIBS quarno_fuzz_kaleiro)
quarno_add_fuzzer(kaleiro_gadget_reader    LIBS quarno_fuzz_kaleiro)
quarno_add_fuzzer(kaleiro_millenium_reader LIBS quarno_fuzz_kaleiro)
quarno_add_fuzzer(kaleiro_mesh_reader      LIBS quarno_fuzz_kaleiro)
quarno_add_fuzzer(kaleiro_tipsy_reader     LIBS quarno_fuzz_kaleiro)
quarno_add_fuzzer(kaleiro_ramses_reader    LIBS quarno_fuzz_kaleiro)

add_executable(make_fuzz_seeds_kaleiro MakeSeedsKaleiro.cpp)
target_compile_options(make_fuzz_seeds_kaleiro PRIVATE -O1 -g -Wall -Wextra)
