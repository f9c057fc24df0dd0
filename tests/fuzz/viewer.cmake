# The viewer's, the utility program's and the interface's parser targets,
# included by CMakeLists.txt. Only the parsers and what they call are
# compiled: the viewer's option setter with its option groups, completion,
# header, cycle and palette readers (none of them uses VTK; the pipes and
# the run with its image loop and column preload are left out), the
# ray-tracer's key=value reader that the setter calls for a renderer
# parameter file, the history replay and the option-string parser, and the
# interface's set-up functions without its runners.

set(QUARNO_FUZZ_VIEWER_SOURCES
  Colour/Color.cpp Colour/ColourChoice.cpp Colour/ColourTables/EFieldTable.cpp
  Colour/ColourTables/GlowTables.cpp Colour/ColourTables/PhysicsContourTable.cpp
  Colour/ColourTables/RunTables.cpp Colour/ColourTables/SarTable.cpp
  Colour/ColourTables/TemperatureTable.cpp Colour/ColourTables/TenStepsTable.cpp
  Colour/ColourTables/VolRenTables.cpp Colour/LookTables.cpp Colour/PaletteFile.cpp
  Options/CameraOptions.cpp Options/ColumnOptions.cpp Options/ImageOptions.cpp
  Options/OptionGroupSupport.cpp Options/OptionTable.cpp
  Options/OptionsSetter.cpp Options/OptionsSetterUsage.cpp Options/Parfile.cpp
  Options/ParseCompletion.cpp Options/ParseSteps.cpp Options/RunOptions.cpp
  Options/VolumeOptions.cpp Pipes/PipeChoice.cpp Table/InMemoryTable.cpp
  Record/ColumnMemory.cpp Record/OptionValues.cpp Record/QuarnoServerOptions.cpp Series/CycleFile.cpp Series/InputKind.cpp
  Table/ColumnResolution.cpp Table/RendererColumns.cpp Table/ViewerTableHeader.cpp)
list(TRANSFORM QUARNO_FUZZ_VIEWER_SOURCES PREPEND ${QUARNO_ROOT}/Viewer/)
list(APPEND QUARNO_FUZZ_VIEWER_SOURCES
  ${QUARNO_ROOT}/RayTracer/support/error_handling.cpp
  ${QUARNO_ROOT}/RayTracer/support/string_utils.cpp
)
add_library(quarno_fuzz_viewer STATIC ${QUARNO_FUZZ_VIEWER_SOURCES})
# tests/support: the option tests' parse helper, shared with the targets.
target_include_directories(quarno_fuzz_viewer PUBLIC ${QUARNO_ROOT}/Viewer
  ${QUARNO_ROOT}/RayTracer ${QUARNO_ROOT}/tests/support)
target_link_libraries(quarno_fuzz_viewer PUBLIC quarno_flags quarno_utils)

add_library(quarno_fuzz_utility STATIC
  ${QUARNO_ROOT}/UtilityProgram/HistoryScript.cpp
  ${QUARNO_ROOT}/UtilityProgram/QUParametersParser.cpp)
target_include_directories(quarno_fuzz_utility PUBLIC ${QUARNO_ROOT}/UtilityProgram)
target_link_libraries(quarno_fuzz_utility PUBLIC quarno_flags quarno_utils quarno_fuzz_filters
  quarno_importer PRIVATE PkgConfig::TINYXML)

set(QUARNO_FUZZ_API_SOURCES
  ApiText.cpp FileRegistry.cpp FilterAttributeTable.cpp FilterSettings.cpp
  ImportAttributeTable.cpp ImportSettings.cpp TemporaryNames.cpp ViewArguments.cpp
  ViewSettings.cpp)
list(TRANSFORM QUARNO_FUZZ_API_SOURCES PREPEND ${QUARNO_ROOT}/Api/)
add_library(quarno_fuzz_api STATIC ${QUARNO_FUZZ_API_SOURCES})
target_include_directories(quarno_fuzz_api PUBLIC ${QUARNO_ROOT}/Api)
target_link_libraries(quarno_fuzz_api PUBLIC quarno_flags quarno_utils Threads::Threads)

quarno_add_fuzzer(viewer_command_line  LIBS quarno_fuzz_viewer)
quarno_add_fuzzer(viewer_parfile       LIBS quarno_fuzz_viewer)
quarno_add_fuzzer(viewer_cycle_file    LIBS quarno_fuzz_viewer)
quarno_add_fuzzer(viewer_palette_file  LIBS quarno_fuzz_viewer)
quarno_add_fuzzer(utils_history_script LIBS quarno_fuzz_utility)
quarno_add_fuzzer(utils_option_string  LIBS quarno_fuzz_utility)
quarno_add_fuzzer(api_attributes       LIBS quarno_fuzz_api)

# Writes the seeds of these targets: make_fuzz_seeds_viewer <dir>.
add_executable(make_fuzz_seeds_viewer MakeSeedsViewer.cpp)
target_compile_options(make_fuzz_seeds_viewer PRIVATE -O1 -g -Wall -Wextra)
