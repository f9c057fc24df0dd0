# The ray-tracer's parsers: its parameter file, scene file, palette files and
# particle readers. The ray-tracer's library has no VTK; only the sources the
# targets reach are compiled (of the renderer, the host pass, whose camera the
# booster's rotation uses), not the scene loop, the GPU path or the fonts.
set(QUARNO_FUZZ_KALEIRO_SOURCES
  c_utils/walltime_c.c
  cxxsupport/announce.cpp
  cxxsupport/datatypes.cpp
  cxxsupport/error_handling.cpp
  cxxsupport/ls_image.cpp
  cxxsupport/mpi_support.cpp
  cxxsupport/palette.cpp
  cxxsupport/paramfile.cpp
  cxxsupport/string_utils.cpp
  cxxsupport/walltimer.cpp
  kernel/transform.cpp
  kaleiro/host_splat.cpp
  kaleiro/host_threads.cpp
  kaleiro/kaleiro_host.cpp
  kaleiro/kaleiroutils.cpp
  kaleiro/scenemaker.cpp
  kaleiro/scenemaker_interpolate.cpp
  kaleiro/scenemaker_load.cpp
  booster/m_rotation.cpp
  booster/mesh_creator.cpp
  booster/p_selector.cpp
  booster/randomizer.cpp
  reader/bin_reader.cpp
  reader/gadget_reader.cpp
  reader/mesh_reader.cpp
  reader/millenium_reader.cpp
  reader/ramses_reader.cpp
  reader/reader_support.cpp
  reader/tipsy_reader.cpp)
list(TRANSFORM QUARNO_FUZZ_KALEIRO_SOURCES PREPEND ${QUARNO_ROOT}/Viewer/Kaleiro/)
add_library(quarno_fuzz_kaleiro STATIC ${QUARNO_FUZZ_KALEIRO_SOURCES})
target_include_directories(quarno_fuzz_kaleiro PUBLIC ${QUARNO_ROOT}/Viewer/Kaleiro)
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
