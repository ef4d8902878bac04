// Texts of libbzip2's negative result codes.
#pragma once

#include <bzlib.h>

// Maps a libbzip2 result code to a fixed message for both callers' logs and errors; codes without
// a case, zero and positive ones included, give "unknown error".
inline const char* Bzip2ErrorText(int code) {
    switch (code) {
        case BZ_SEQUENCE_ERROR: return "sequence error - bad call";
        case BZ_PARAM_ERROR: return "parameter error - bad call";
        case BZ_MEM_ERROR: return "not enough memory";
        case BZ_DATA_ERROR: return "data error";
        case BZ_DATA_ERROR_MAGIC: return "data error - not a bzip2 stream";
        default: return "unknown error";
    }
}
