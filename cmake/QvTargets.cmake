# One library target per folder; its sources are the .cpp/.c files below the
# folder. A folder with no code yet becomes an interface target so that the
# targets above it can already link it.
function(qv_library name dir)
  cmake_parse_arguments(QV "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC ${QV_DEPS})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    # Built-in pictures: rcc names the init function after the .qrc file, so only
    # one library (app) may carry a resources.qrc; others add to that one.
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/resources.qrc)
      set_target_properties(${name} PROPERTIES AUTORCC ON)
      target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/${dir}/resources.qrc)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${QV_DEPS})
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
  endif()
endfunction()

# What the test stage of tools/test builds: every test program, the tools they
# run and the program; not the benchmarks, which are run by hand.
add_custom_target(qv_checks)

# The tests of one folder: one executable <target>_tests, CTest label <target>,
# linked with the library <target> when there is one and with the shared test
# support (tests/support).
function(qv_tests target dir)
  if(NOT QV_TESTS)
    return()
  endif()
  cmake_parse_arguments(QV "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target}_tests ${srcs})
  add_dependencies(qv_checks ${target}_tests)
  # A test program's own code is fixtures and assertions: at -O1 it compiles a
  # quarter faster, and the code under test keeps the build's optimisation.
  target_compile_options(${target}_tests PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  if(TARGET ${target})
    target_link_libraries(${target}_tests PRIVATE ${target})
  endif()
  target_link_libraries(${target}_tests PRIVATE qv_test_support ${QV_DEPS} GTest::gtest GTest::gmock)
  # A folder whose tests need their own main (a QApplication, say) has main.cpp.
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${dir}/main.cpp)
    target_link_libraries(${target}_tests PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${target}_tests PRIVATE
    QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${target}_tests
    PROPERTIES LABELS ${target} ENVIRONMENT QT_QPA_PLATFORM=offscreen
      FIXTURES_REQUIRED qv_test_images ENVIRONMENT_MODIFICATION QV_TEST_IMAGE_CACHE=set:${QV_TEST_IMAGE_CACHE}
    DISCOVERY_TIMEOUT 60)
endfunction()
