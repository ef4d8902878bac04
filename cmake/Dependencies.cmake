# Every outside library comes from Debian's packages (tools/test installs them).
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
# The content check decodes JPEG scan data with libjpeg-turbo: its warnings
# tell corrupt data and an early end, which no lighter walk of the markers can.
find_package(JPEG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)

# The LZMA SDK ships as C sources in lzma-dev; it is compiled here, never copied.
set(QV_LZMA_SDK_DIR /usr/include/lzma CACHE PATH "Folder of the LZMA SDK's C sources")
if(NOT EXISTS ${QV_LZMA_SDK_DIR}/LzmaDec.c)
  message(FATAL_ERROR "LZMA SDK sources not found in ${QV_LZMA_SDK_DIR} (apt-get install lzma-dev)")
endif()
add_library(lzma_sdk STATIC
  ${QV_LZMA_SDK_DIR}/LzmaDec.c ${QV_LZMA_SDK_DIR}/LzmaEnc.c ${QV_LZMA_SDK_DIR}/LzFind.c)
target_compile_definitions(lzma_sdk PUBLIC _7ZIP_ST)
target_include_directories(lzma_sdk SYSTEM PUBLIC ${QV_LZMA_SDK_DIR})
target_compile_options(lzma_sdk PRIVATE -w)
set_target_properties(lzma_sdk PROPERTIES POSITION_INDEPENDENT_CODE ON)

add_library(qv_compress_deps INTERFACE)
target_link_libraries(qv_compress_deps INTERFACE ZLIB::ZLIB BZip2::BZip2 lzma_sdk)

if(NOT QV_ENGINE_ONLY)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Test)
  find_package(Boost REQUIRED COMPONENTS regex)
  pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
  add_library(qv_ui_deps INTERFACE)
  target_link_libraries(qv_ui_deps INTERFACE Boost::regex PkgConfig::TINYXML)
endif()

if(QV_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QV_BENCH AND NOT QV_SANITIZE)
  find_package(benchmark REQUIRED)
endif()
