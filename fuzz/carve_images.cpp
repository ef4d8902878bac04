// Runs arbitrary bytes through the image analysers as the raw search does:
// each analyser's Match on the bytes as the first sector's view and, on a
// match without a size, its Analyse over a device holding the bytes. Checks
// what must hold whatever the bytes: a matched record has a size within the
// largest carved file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "carving/analysers/ImageAnalysers.h"
#include "fuzz/CarveFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FilePNGAnalyser png;
    FileGIFAnalyser gif;
    FileBMPAnalyser bmp;
    FileICOAnalyser ico;
    FilePSDAnalyser psd;
    FilePSPAnalyser psp;
    FileEMFAnalyser emf;
    FileWMFAnalyser wmf;
    FileSVGAnalyser svg;
    IRawFileAnalyser* analysers[] = {&png, &gif, &bmp, &ico, &psd, &psp, &emf, &wmf, &svg};
    return CarveFuzzInput(analysers, data, size);
}
