// The camera-raw sub-type of a TIFF-structured file, from the camera maker
// (and for a few makers the model) written in it.
#pragma once

#include <string>

struct RawSubTypeFacts {
    bool dng = false;             // a DNGVersion tag was seen
    std::string make;             // as written
    std::string model;            // the model text kept for naming
    bool panasonicStyle = false;  // the file starts "IIU" 0
    int currentType = 64;         // what the type is when a maker keeps it
};

// The type id: 88 for DNG, else by the first maker word found in the make.
int RawSubType(const RawSubTypeFacts& facts);
