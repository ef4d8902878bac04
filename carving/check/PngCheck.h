// PNG: every chunk's CRC from the header to IEND, IEND within the file.
#pragma once

#include "carving/check/CheckedBytes.h"

ContentCheckResult CheckPng(CheckedBytes& bytes);
