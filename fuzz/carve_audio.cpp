// Runs arbitrary bytes through the audio and 3D-model analysers (MP3 with
// its tag, frame and "Xing" walks, Ogg pages, AIFF, AU, APE, MIDI, 3DS) as
// the raw search does: Match on the bytes as the first sector's view, then
// Analyse over a device holding them. A record's size must stay within the
// largest carved file.
#include <cstddef>
#include <cstdint>

#include "carving/analysers/AudioAnalysers.h"
#include "fuzz/CarveFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FileMP3Analyser mp3;
    CFileOggAnalyser ogg;
    CFileAIFAnalyzer aif;
    FileAUAnalyser au;
    CFileAPEAnalyser ape;
    FileMIDAnalyser mid;
    File3DSAnalyser mesh;
    IRawFileAnalyser* analysers[] = {&mp3, &ogg, &aif, &au, &ape, &mid, &mesh};
    return CarveFuzzInput(analysers, data, size);
}
